// The audio thread allocates nothing after warm-up. This binary links the
// counting allocator to count allocations made on the rendering thread while
// it renders, so it stands apart from the other synthesizer tests.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Sf2TrafficSupport.h"
#include "support/CountingAllocator.h"
#include "synth/Sf2File.h"
#include "synth/Sf2Synth.h"
#include "toolkit/Log.h"

using Lumavell::Testing::AllocationCounter;
using Lumavell::Testing::CountedThreads;

TEST(Sf2AudioAllocTest, CounterSeesAllocationsOnTheCountingThread) {
    // Kept where the optimiser cannot see it, which could otherwise drop the pair.
    static std::vector<int>* volatile probe = nullptr;
    const AllocationCounter allocations(CountedThreads::This);
    probe = new std::vector<int>(10);
    const std::int64_t counted = allocations.Count();
    delete probe;
    EXPECT_EQ(counted, 2);  // the vector and its elements
}

namespace {

// Busy traffic from the main thread while the audio thread renders.
void HeavyTraffic(const std::shared_ptr<const Dozud::V3::Sf2File>& bank, const Dozud::V3::Sf2Synth::Options& options) {
    Dozud::V3::Sf2Synth synth(bank, 44100, 64, options);
    synth.SetVolume(-8);

    constexpr int FRAMES = 256;
    constexpr int BUFFERS = 44100 * 10 / FRAMES;
    constexpr int WARM_UP = 4;
    std::atomic<int> sent{0};      // buffers whose traffic the main thread has sent
    std::atomic<int> rendered{0};  // buffers the audio thread has rendered
    std::int64_t audioAllocations = 0;
    int peak = 0;

    std::thread audio([&] {
        std::vector<float> buffer(2 * FRAMES);
        for (int b = 0; b < BUFFERS; ++b) {
            while (sent.load(std::memory_order_acquire) <= b) std::this_thread::yield();
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            const AllocationCounter allocations(CountedThreads::This);
            synth.Process(buffer);
            if (b >= WARM_UP) audioAllocations += allocations.Count();
            peak = std::max(peak, synth.SoundingVoiceCount());
            rendered.store(b + 1, std::memory_order_release);
        }
    });

    // The main thread runs one buffer ahead, so the two threads overlap: about
    // 12 operations per 5.8 ms buffer, some 2000 per second of audio.
    std::mt19937 random(7);
    int noteOns = 0;
    for (int b = 0; b < BUFFERS; ++b) {
        while (rendered.load(std::memory_order_acquire) < b - 1) std::this_thread::yield();
        noteOns += Sf2Test::SendTraffic(synth, random, 12);
        synth.DrainWarnings();
        sent.store(b + 1, std::memory_order_release);
    }
    audio.join();

    EXPECT_EQ(audioAllocations, 0);
    EXPECT_GT(noteOns, 5000);
    EXPECT_GT(peak, 32);  // the pool was busy, stealing included
    EXPECT_LE(synth.ActiveVoiceCount(), synth.VoiceCount());
}

}  // namespace

TEST(Sf2AudioAllocTest, TenSecondsOfHeavyTrafficAllocateNothingOnTheAudioThread) {
    Systemf::Log::SetEcho(false);
    auto bank = std::make_shared<const Dozud::V3::Sf2File>(Dozud::V3::Sf2File::Load(LUMAVELL_TIMGM6MB_SF2));
    for (const auto quality : {Dozud::V3::Sf2Quality::AsDesigned, Dozud::V3::Sf2Quality::Standard}) {
        SCOPED_TRACE(std::string(Dozud::V3::Sf2QualityName(quality)));
        Dozud::V3::Sf2Synth::Options options;
        options.quality = quality;
        HeavyTraffic(bank, options);
    }
    Systemf::Log::SetEcho(true);
}