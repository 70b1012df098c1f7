// The main thread drives the synthesizer while an audio thread renders, as in
// the game; run under ThreadSanitizer this shows the two threads share no
// unsynchronised state.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Sf2TrafficSupport.h"
#include "synth/Sf2File.h"
#include "synth/Sf2Synth.h"
#include "toolkit/Log.h"

using namespace Dozud::V3;

TEST(Sf2SynthTsanTest, MainThreadTrafficWhileTheAudioThreadRenders) {
    Systemf::Log::SetEcho(false);
    auto bank = std::make_shared<const Sf2File>(Sf2File::Load(LUMAVELL_TIMGM6MB_SF2));
    // Both sound models: the standard one also re-evaluates live modulators
    // on the audio thread when the traffic moves a controller or pressure.
    for (const Sf2Quality quality : {Sf2Quality::AsDesigned, Sf2Quality::Standard}) {
        SCOPED_TRACE(std::string(Sf2QualityName(quality)));
        Sf2SynthOptions options;
        options.quality = quality;
        Sf2Synth synth(bank, 48000, 48, options);

        std::atomic<bool> stop{false};
        std::atomic<long> buffers{0};
        std::atomic<bool> finite{true};
        std::thread audio([&] {
            std::vector<float> buffer(2 * 256);
            while (!stop.load(std::memory_order_relaxed)) {
                std::fill(buffer.begin(), buffer.end(), 0.0f);
                synth.Process(buffer);
                for (float x : buffer) {
                    if (!std::isfinite(x)) finite = false;
                }
                buffers.fetch_add(1, std::memory_order_relaxed);
            }
        });

        std::mt19937 random(11);
        long operations = 0;
        int maxActive = 0;
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::milliseconds(1000);
        while (std::chrono::steady_clock::now() < end) {
            Sf2Test::SendTraffic(synth, random, 20);
            operations += 20;
            if (operations % 400 == 0) synth.Reset();
            synth.DrainWarnings();
            maxActive = std::max(maxActive, synth.ActiveVoiceCount());
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stop = true;
        audio.join();
        synth.DrainWarnings();

        EXPECT_GT(operations / seconds, 2000.0);
        EXPECT_GT(buffers.load(), 100);
        EXPECT_TRUE(finite.load());
        EXPECT_LE(maxActive, synth.VoiceCount());
        EXPECT_GE(synth.PeakVoiceCount(), 1);
    }
    Systemf::Log::SetEcho(true);
}
