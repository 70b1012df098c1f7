// How a note sounds from its first frame to its last: short notes are heard,
// onsets ramp without steps, a note-off always arrives, stolen voices and
// exclusive classes fade instead of clicking.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "Sf2BankSupport.h"
#include "music/MidiFile.h"
#include "support/LogCapture.h"
#include "support/ReadFile.h"
#include "synth/Sf2Synth.h"

using namespace Dozud::V3;
using Lumavell::Testing::LogCapture;
using G = GeneratorType;
using Sf2Test::Amount;

namespace {

constexpr int RATE = 44100;
constexpr int BUFFER = 512;

std::shared_ptr<const Sf2File> Bank(Sf2Test::Bank bank) {
    LogCapture quiet;
    return Sf2Test::Load(bank);
}

// Renders `frames` in buffers of BUFFER, as the audio output asks.
std::vector<float> Render(Sf2Synth& synth, int frames) {
    std::vector<float> out(static_cast<std::size_t>(2 * frames), 0.0f);
    for (int at = 0; at < frames; at += BUFFER) {
        const int n = std::min(BUFFER, frames - at);
        synth.Process(std::span<float>(out).subspan(static_cast<std::size_t>(2 * at), static_cast<std::size_t>(2 * n)));
    }
    return out;
}

double PeakOfLeft(const std::vector<float>& stereo, int from, int to) {
    double peak = 0;
    for (int i = from; i < to && 2 * i < static_cast<int>(stereo.size()); ++i) {
        peak = std::max(peak, std::fabs(static_cast<double>(stereo[2 * i])));
    }
    return peak;
}

int Timecents(double seconds) { return static_cast<int>(std::lround(1200 * std::log2(seconds))); }

}  // namespace

TEST(Sf2NoteLifeTest, ANoteShorterThanABufferIsHeardWithinTenMilliseconds) {
    struct Case {
        const char* what;
        std::vector<Sf2Test::GenValue> gens;
        int offAfter;  // frames from the note-on to its note-off; 0: both before the same buffer
    };
    const Case cases[] = {
        {"no attack, same buffer", {}, 0},
        {"20 ms attack, same buffer", {Amount(G::attackVolEnv, Timecents(0.02))}, 0},
        {"20 ms attack, off after 64 frames", {Amount(G::attackVolEnv, Timecents(0.02))}, 64},
        {"5 ms delay and 20 ms attack, same buffer",
         {Amount(G::delayVolEnv, Timecents(0.005)), Amount(G::attackVolEnv, Timecents(0.02))},
         0},
        {"unlooped sample, same buffer", {Amount(G::sampleModes, 0)}, 0},
    };
    for (const Case& c : cases) {
        Sf2Synth synth(Bank(Sf2Test::SineBank(c.gens)), RATE, 8);
        synth.NoteOn(0, 60, 100);
        std::vector<float> out;
        if (c.offAfter == 0) {
            synth.NoteOff(0, 60, 0);
            out = Render(synth, 4 * BUFFER);
        } else {
            out = Render(synth, c.offAfter);
            synth.NoteOff(0, 60, 0);
            const std::vector<float> rest = Render(synth, 4 * BUFFER);
            out.insert(out.end(), rest.begin(), rest.end());
        }
        const int delay = c.what[0] == '5' ? RATE * 5 / 1000 : 0;
        EXPECT_GT(PeakOfLeft(out, delay, delay + RATE / 100), 0.05) << c.what;
        // And it ends: a release that waited does not hold the note.
        EXPECT_EQ(synth.SoundingVoiceCount(), 0) << c.what;
    }
}

TEST(Sf2NoteLifeTest, AnEarlyNoteOffReleasesAtTheMinimumLengthHoweverTheBufferIsCut) {
    // A note-off 300 frames into a note, inside the gain ramp that runs from
    // the control update at 256 to the next at 512, waits for the minimum
    // length (441 frames) and releases on that frame: not at the ramp's end,
    // which would make a voice rendered in a group, whose segments other
    // voices cut, release on another frame than alone.
    const int minimum = static_cast<int>(RATE * Sf2Voice::MIN_NOTE_SECONDS);
    for (int rest : {minimum - 300, minimum - 300 + 1}) {
        Sf2Synth synth(Bank(Sf2Test::SineBank({Amount(G::releaseVolEnv, Timecents(0.5))})), RATE, 8);
        synth.NoteOn(0, 60, 100);
        std::vector<float> out(2 * 300);
        synth.Process(out);
        synth.NoteOff(0, 60, 0);
        out.assign(static_cast<std::size_t>(2 * rest), 0.0f);
        synth.Process(out);
        const Sf2Voice& v = synth.GetVoice(synth.FirstActiveVoice());
        const bool released = v.volEnv.stage == Sf2Envelope::StageRelease;
        EXPECT_EQ(released, 300 + rest > minimum) << "after " << 300 + rest << " frames";
    }
}

TEST(Sf2NoteLifeTest, AnAttackRisesFromTheFirstFrameWithoutSteps) {
    // A constant sample shows the gain itself.
    Sf2Test::Bank bank = Sf2Test::SineBank({Amount(G::attackVolEnv, Timecents(0.05))});
    bank.samples[0].frames.assign(bank.samples[0].frames.size(), 16384);
    Sf2Synth synth(Bank(bank), RATE, 8);
    synth.NoteOn(0, 60, 127);
    const std::vector<float> out = Render(synth, RATE / 20);  // the whole 50 ms attack
    double firstFrames = 0;
    for (int i = 0; i < 64; ++i) firstFrames += std::fabs(static_cast<double>(out[2 * i]));
    EXPECT_GT(firstFrames, 0.0);
    const double full = out[out.size() - 2];
    double largestStep = 0;
    for (std::size_t i = 2; i < out.size(); i += 2) {
        ASSERT_GE(out[i], out[i - 2]) << "frame " << i / 2;
        largestStep = std::max(largestStep, static_cast<double>(out[i] - out[i - 2]));
    }
    // A straight line over 2205 frames moves by 1/2205 of the top each frame;
    // a gain held for 256 frames would jump by 256 times that.
    EXPECT_LT(largestStep, 2 * full / 2205);
}

TEST(Sf2NoteLifeTest, EveryDrumHitOfARealPieceIsHeard) {
    LogCapture quiet;
    auto bank = std::make_shared<const Sf2File>(Sf2File::Load(LUMAVELL_TIMGM6MB_SF2));
    MidiFile file(Lumavell::Testing::ReadFile(std::filesystem::path(LUMAVELL_PLANETBLUPI_DIR) / "music004.mid"));
    // Each kit sound and velocity the piece plays, as a note whose note-off
    // reaches the same buffer: what the game sends for a hit already over.
    std::set<std::pair<int, int>> hits;
    for (const MidiEvent& e : file.combinedTrack) {
        if (e.status == 0x99 && e.b2 > 0) hits.insert({e.b1, e.b2});
    }
    ASSERT_GT(hits.size(), 5u);
    Sf2Synth synth(bank, RATE, 32);
    int silent = 0;
    for (auto [note, velocity] : hits) {
        synth.Reset();
        synth.NoteOn(9, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity));
        synth.NoteOff(9, static_cast<std::uint8_t>(note), 0);
        const std::vector<float> out = Render(synth, BUFFER);
        if (PeakOfLeft(out, 0, RATE / 100) < 1e-3) {
            ++silent;
            ADD_FAILURE() << "drum note " << note << " velocity " << velocity << " is silent";
        }
    }
    EXPECT_EQ(silent, 0);
}

TEST(Sf2NoteLifeTest, PanicsWhileTheAudioThreadStallsDoNotCrowdOutANoteOff) {
    Sf2Synth synth(Bank(Sf2Test::SineBank()), RATE, 8);
    synth.NoteOn(0, 60, 100);
    Render(synth, BUFFER);
    for (int frame = 0; frame < 20000; ++frame) synth.Panic();  // no buffer rendered meanwhile
    synth.NoteOff(0, 60, 0);
    Render(synth, 4 * BUFFER);
    EXPECT_EQ(synth.SoundingVoiceCount(), 0);
}

TEST(Sf2NoteLifeTest, AStolenVoiceFadesOutInsteadOfStopping) {
    Sf2Synth synth(Bank(Sf2Test::SineBank()), RATE, 2);
    synth.NoteOn(0, 60, 127);
    synth.NoteOn(0, 67, 1);                        // too soft to count
    std::vector<float> out = Render(synth, 1000);  // the sine of note 60 stands mid-cycle
    synth.NoteOn(0, 72, 127);                      // takes note 60's voice
    const std::vector<float> after = Render(synth, BUFFER);
    out.insert(out.end(), after.begin(), after.end());
    Render(synth, BUFFER);
    EXPECT_EQ(synth.SoundingVoiceCount(), 2);  // the fade was over within a buffer
    // A cut would jump by up to the sine's amplitude in one frame (here by
    // 0.7 of it); the notes themselves move by at most 2 pi / 32 of it.
    double largestStep = 0, amplitude = 0;
    for (std::size_t i = 2; i < out.size(); i += 2) {
        largestStep = std::max(largestStep, std::fabs(static_cast<double>(out[i] - out[i - 2])));
        amplitude = std::max(amplitude, std::fabs(static_cast<double>(out[i])));
    }
    EXPECT_LT(largestStep, amplitude * 0.4);
}

TEST(Sf2NoteLifeTest, AnExclusiveClassEndsTheOtherNotesOfItsClassOnTheChannel) {
    // Two zones per note, as a stereo pair has: a note never cuts its own voices.
    // A 1 s release, which the cut note must not fall back on.
    Sf2Test::Bank bank = Sf2Test::SineBank({Amount(G::exclusiveClass, 1), Amount(G::releaseVolEnv, 0)});
    bank.instruments[0].zones.push_back(bank.instruments[0].zones[0]);
    Sf2Synth synth(Bank(bank), RATE, 16);
    synth.NoteOn(0, 60, 100);
    Render(synth, BUFFER);
    EXPECT_EQ(synth.SoundingVoiceCount(), 2);
    synth.NoteOn(0, 62, 100);  // same class, same channel: note 60 fades out
    synth.NoteOn(1, 64, 100);  // another channel is left alone
    Render(synth, 64);
    synth.NoteOff(0, 60, 0);  // its note-off during the fade changes nothing
    Render(synth, 2 * BUFFER);
    EXPECT_EQ(synth.SoundingVoiceCount(), 4);
    int held60 = 0;
    for (int i = synth.FirstActiveVoice(); i != -1; i = synth.GetVoice(i).next) {
        if (synth.GetVoice(i).note == 60 && !synth.GetVoice(i).IsFinished()) ++held60;
    }
    EXPECT_EQ(held60, 0);
}
