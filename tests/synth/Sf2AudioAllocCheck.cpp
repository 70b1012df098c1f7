// The audio thread allocates nothing after warm-up. This binary replaces the
// global operator new to count allocations made on the rendering thread while
// it renders, so it stands apart from the other synthesizer tests.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <thread>
#include <vector>

#include "Sf2TrafficSupport.h"
#include "synth/Sf2File.h"
#include "synth/Sf2Synth.h"
#include "toolkit/Log.h"

namespace {

thread_local bool counting = false;
std::atomic<long> allocations{0};

void* Allocate(std::size_t size) {
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    const auto a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

TEST(Sf2AudioAllocTest, CounterSeesAllocationsOnTheCountingThread) {
    const long before = allocations.load();
    counting = true;
    auto* probe = new std::vector<int>(10);
    counting = false;
    delete probe;
    EXPECT_EQ(allocations.load() - before, 2);  // the vector and its elements
}

TEST(Sf2AudioAllocTest, TenSecondsOfHeavyTrafficAllocateNothingOnTheAudioThread) {
    Systemf::Log::SetEcho(false);
    auto bank = std::make_shared<const Dozud::V3::Sf2File>(Dozud::V3::Sf2File::Load(LUMAVELL_TIMGM6MB_SF2));
    Dozud::V3::Sf2Synth synth(bank, 44100, 64);
    synth.SetVolume(-8);

    constexpr int FRAMES = 256;
    constexpr int BUFFERS = 44100 * 10 / FRAMES;
    constexpr int WARM_UP = 4;
    std::atomic<int> sent{0};      // buffers whose traffic the main thread has sent
    std::atomic<int> rendered{0};  // buffers the audio thread has rendered
    long audioAllocations = 0;
    int peak = 0;

    std::thread audio([&] {
        std::vector<float> buffer(2 * FRAMES);
        for (int b = 0; b < BUFFERS; ++b) {
            while (sent.load(std::memory_order_acquire) <= b) std::this_thread::yield();
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            const long before = allocations.load();
            counting = b >= WARM_UP;
            synth.Process(buffer);
            counting = false;
            audioAllocations += allocations.load() - before;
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
    Systemf::Log::SetEcho(true);

    EXPECT_EQ(audioAllocations, 0);
    EXPECT_GT(noteOns, 5000);
    EXPECT_GT(peak, 32);  // the pool was busy, stealing included
    EXPECT_LE(synth.ActiveVoiceCount(), synth.VoiceCount());
}
