/*
 * Drives synthesizers with random but repeatable MIDI-like traffic and checks that two of them,
 * fed the same traffic, render the same sound. For each buffer, one generator state produces the
 * operations for both synths, both render the same number of frames, and then samples and voice
 * state are compared. Voice state must match exactly, while sample differences are only measured,
 * leaving the tolerance to the caller.
 */
#include "Sf2TrafficSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>

namespace Sf2Test {

int SendTraffic(Dozud::V3::Sf2Synth& synth, std::mt19937& random, int operations) {
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> channel(0, 17);  // 16 and 17: extra synthesizer channels
    std::uniform_int_distribution<int> byte(0, 127);
    std::uniform_int_distribution<int> note(30, 90);
    int noteOns = 0;
    for (int i = 0; i < operations; ++i) {
        const int k = kind(random);
        const int c = channel(random);
        if (k < 40) {
            // The velocity stays within 1 to 127: a draw of 126 gives 127, and 127 wraps to 1.
            // Zero would turn the note-on into a release and make the returned count wrong.
            synth.NoteOn(c, static_cast<std::uint8_t>(note(random)), static_cast<std::uint8_t>(1 + byte(random) % 127));
            ++noteOns;
        } else if (k < 75) {
            synth.NoteOff(c, static_cast<std::uint8_t>(note(random)), 0);
        } else if (k < 85) {
            static const std::uint8_t controllers[] = {7, 10, 11, 64, 1};
            synth.Controller(c, controllers[byte(random) % 5], static_cast<std::uint8_t>(byte(random)));
        } else if (k < 89) {
            synth.PitchBend(c, 0, static_cast<std::uint8_t>(byte(random)));
        } else if (k < 92) {
            // Pressure moves the standard model's live modulators.
            if (k == 89) {
                synth.PolyPressure(c, static_cast<std::uint8_t>(note(random)), static_cast<std::uint8_t>(byte(random)));
            } else {
                synth.ChannelPressure(c, static_cast<std::uint8_t>(byte(random)));
            }
        } else if (k < 96) {
            synth.ProgramChange(c, static_cast<std::uint8_t>(byte(random)));
        } else if (k < 99) {
            synth.Panic();
        } else {
            // Draws whole steps from -8 to -3.
            synth.SetVolume(-8.0f + static_cast<float>(byte(random) % 6));
        }
    }
    return noteOns;
}

namespace {
std::vector<float> RenderFrames(Dozud::V3::Sf2Synth& synth, int frames) {
    std::vector<float> out(static_cast<std::size_t>(2 * frames), 0.0f);
    // Renders in blocks of at most 512 frames, so 700 frames become 512 and then 188. The buffer
    // starts at zero because Process adds to what it holds.
    for (int at = 0; at < frames; at += 512) {
        const int n = std::min(512, frames - at);
        synth.Process(std::span<float>(out).subspan(static_cast<std::size_t>(2 * at), static_cast<std::size_t>(2 * n)));
    }
    return out;
}
}  // namespace

void ExpectSameVoices(const Dozud::V3::Sf2Synth& grouped, const Dozud::V3::Sf2Synth& alone, int buffer) {
    int a = grouped.FirstActiveVoice(), c = alone.FirstActiveVoice();
    // Walks both active lists in step, so the order of the voices must match as well as their
    // state.
    for (; a != -1 && c != -1; a = grouped.GetVoice(a).next, c = alone.GetVoice(c).next) {
        const Dozud::V3::Sf2Voice& x = grouped.GetVoice(a);
        const Dozud::V3::Sf2Voice& y = alone.GetVoice(c);
        ASSERT_EQ(x.killed, y.killed) << "buffer " << buffer << ", voice " << a;
        if (x.killed) continue;
        ASSERT_EQ(x.phase, y.phase) << "buffer " << buffer << ", voice " << a;
        ASSERT_EQ(x.count, y.count) << "buffer " << buffer << ", voice " << a;
        ASSERT_EQ(x.filter.y1, y.filter.y1) << "buffer " << buffer << ", voice " << a;
        ASSERT_EQ(x.filter.y2, y.filter.y2) << "buffer " << buffer << ", voice " << a;
    }
    // Both indices are -1 here unless one list ended before the other.
    ASSERT_EQ(a, c) << "buffer " << buffer << ": a different number of active voices";
}

void RenderGroupedAgainstAlone(Dozud::V3::Sf2Synth& grouped, Dozud::V3::Sf2Synth& alone, std::mt19937& random,
                               int buffers, double& peak, double& worst) {
    peak = worst = 0;
    for (int b = 0; b < buffers; ++b) {
        // The copy replays for the second synth exactly the draws the first one gets, while the
        // caller's generator moves on to fresh traffic for the next buffer.
        std::mt19937 same = random;
        SendTraffic(grouped, random, 6);
        SendTraffic(alone, same, 6);
        // Buffer 0 has 64 frames, buffer 1 has 101, and buffer 19 wraps round to 67.
        const int frames = 64 + (b * 37) % 700;  // segments of every length
        const std::vector<float> a = RenderFrames(grouped, frames);
        const std::vector<float> c = RenderFrames(alone, frames);
        for (std::size_t i = 0; i < a.size(); ++i) {
            peak = std::max(peak, std::fabs(static_cast<double>(c[i])));
            worst = std::max(worst, std::fabs(static_cast<double>(a[i]) - c[i]));
        }
        ASSERT_EQ(grouped.SoundingVoiceCount(), alone.SoundingVoiceCount()) << "buffer " << b;
        // A fatal failure only returns from the function it occurs in, so the wrapper is needed to
        // end this loop too.
        ASSERT_NO_FATAL_FAILURE(ExpectSameVoices(grouped, alone, b));
    }
}

}  // namespace Sf2Test
