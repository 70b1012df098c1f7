#include "synth/MidiSynth.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "toolkit/Log.h"

using Dozud::V3::MidiSynth;

// The main thread floods the synthesizer with operations while an audio thread
// renders; the sanitizer checks that they share nothing but the queues.
TEST(MidiSynthTsanTest, MainThreadOperationsRaceNothingWithRendering) {
    Systemf::Log::SetEcho(false);
    MidiSynth synth(48000, 16);
    std::atomic<bool> stop{false};
    std::atomic<int> buffers{0};
    std::atomic<bool> finite{true};
    std::thread audio([&] {
        std::vector<float> buffer(256);
        while (!stop.load()) {
            synth.Process(buffer);
            for (float x : buffer) {
                if (!std::isfinite(x)) finite = false;
            }
            buffers.fetch_add(1);
        }
    });

    int operations = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        const int channel = i % 18;  // includes the drum channel and two beyond 16
        const auto note = static_cast<std::uint8_t>(40 + i % 40);
        synth.NoteOn(channel, note, 100);
        synth.Controller(channel, 7, static_cast<std::uint8_t>(i % 128));
        synth.PitchBend(channel, 0, static_cast<std::uint8_t>(i % 128));
        synth.NoteOff(channel, note, 0);
        if (i % 500 == 0) synth.SetVolume(-6);
        if (i % 2000 == 0) synth.Reset();
        (void)synth.ActiveVoiceCount();
        operations += 4;
        if (i % 64 == 0) std::this_thread::yield();
    }
    while (buffers.load() < 10) std::this_thread::yield();
    stop = true;
    audio.join();
    synth.DrainWarnings();
    Systemf::Log::SetEcho(true);

    EXPECT_GT(operations, 4000);
    EXPECT_TRUE(finite.load());
    // Whatever the flood left queued or held, a reset returns every voice.
    std::vector<float> buffer(256);
    synth.Process(buffer);
    synth.Reset();
    synth.Process(buffer);
    EXPECT_EQ(synth.CountVoices(synth.FirstFreeVoice()), 16);
}
