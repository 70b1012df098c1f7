// The SoundFont synthesizer's render loop over held chords of TimGM6mb
// instruments, and over a busy piece's short notes, reported per
// voice-frame.
//
//   sf2_render_bench [benchmark options]       Google Benchmark timings
//   sf2_render_bench --fixed BUFFERS VOICES     one fixed render, for
//       valgrind --tool=callgrind: divide the inclusive instructions of
//       Dozud::V3::Sf2Synth::Process (callgrind_annotate --inclusive=yes)
//       by the voice-frames it prints.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <vector>

#include "synth/Sf2File.h"
#include "synth/Sf2Synth.h"
#include "toolkit/Log.h"

using namespace Dozud::V3;

namespace {

constexpr int BUFFER_FRAMES = 512;

std::shared_ptr<const Sf2File> Bank() {
    static std::shared_ptr<const Sf2File> bank = [] {
        Systemf::Log::SetEcho(false);
        auto file = std::make_shared<const Sf2File>(Sf2File::Load(LUMAVELL_TIMGM6MB_SF2));
        Systemf::Log::SetEcho(true);
        return file;
    }();
    return bank;
}

// Held notes on sustaining instruments (organ, strings, pads, choir), so that
// every voice sounds for the whole render.
std::unique_ptr<Sf2Synth> HeldChords(int voices, float rate = 44100) {
    auto synth = std::make_unique<Sf2Synth>(Bank(), rate, voices + 8);
    const std::uint8_t programs[] = {19, 48, 49, 52, 89, 16, 20, 50};
    int started = 0;
    for (int channel = 0; started < voices; ++channel) {
        const int c = channel % 8;
        synth->ProgramChange(c, programs[c]);
        synth->NoteOn(c, static_cast<std::uint8_t>(36 + (channel / 8) * 5 + c), 100);
        synth->Process({});
        started = synth->ActiveVoiceCount();
    }
    return synth;
}

void BM_HeldVoices(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    auto synth = HeldChords(voices, static_cast<float>(state.range(1)));
    std::vector<float> buffer(2 * BUFFER_FRAMES);
    std::int64_t voiceFrames = 0;
    for (auto _ : state) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        synth->Process(buffer);
        voiceFrames += static_cast<std::int64_t>(synth->SoundingVoiceCount()) * BUFFER_FRAMES;
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["voice_frames/s"] = benchmark::Counter(static_cast<double>(voiceFrames),
                                                          benchmark::Counter::kIsRate);
    state.counters["voices"] = synth->SoundingVoiceCount();
}
// At 44 100 Hz the default cut-off (13 500 cents, 19.9 kHz) runs every
// voice's filter; at 32 000 Hz it is above the band and the filter is off.
BENCHMARK(BM_HeldVoices)->Args({16, 44100})->Args({64, 44100})->Args({64, 32000});

// Short notes as a busy piece plays them: drum hits and struck and plucked
// notes of TimGM6mb, whose loops are mostly a few dozen to a few hundred
// frames long (so that lanes wrap often): a drum hit every fourth buffer, a
// note every sixth, released after one to six buffers (some 70 voices
// sound). Each buffer is cut where an event falls, as the offline renderer
// cuts it. The note starts and Panic are timed with the render, as they are
// part of what a render costs.
void BM_ShortNotes(benchmark::State& state) {
    Sf2Synth synth(Bank(), 44100, 128);
    const std::uint8_t programs[] = {0, 4, 24, 25, 33, 11, 13, 105};
    for (int c = 0; c < 8; ++c) synth.ProgramChange(c, programs[c]);
    std::mt19937 random(11);
    std::vector<float> buffer(2 * BUFFER_FRAMES);
    struct Held {
        int channel;
        std::uint8_t note;
        int until;
    };
    std::vector<Held> held;
    held.reserve(1024);
    int tick = 0;
    auto play = [&] {
        for (std::size_t i = 0; i < held.size();) {
            if (held[i].until <= tick) {
                synth.NoteOff(held[i].channel, held[i].note, 0);
                held[i] = held.back();
                held.pop_back();
            } else {
                ++i;
            }
        }
        if (tick % 4 == 0) {
            const auto drum = static_cast<std::uint8_t>(35 + random() % 23);
            synth.NoteOn(Sf2Synth::DRUM_CHANNEL, drum, 100);
            held.push_back({Sf2Synth::DRUM_CHANNEL, drum, tick + 1});
        }
        if (tick % 6 == 0) {
            const int channel = static_cast<int>(random() % 8);
            const auto note = static_cast<std::uint8_t>(40 + random() % 40);
            synth.NoteOn(channel, note, static_cast<std::uint8_t>(60 + random() % 60));
            held.push_back({channel, note, tick + 1 + static_cast<int>(random() % 6)});
        }
        ++tick;
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        const std::size_t cut = 2 * 64 * (1 + random() % 7);
        synth.Process(std::span(buffer).first(cut));
        synth.Process(std::span(buffer).subspan(cut));
        synth.Panic();
        synth.DrainWarnings();
    };
    for (int warm = 0; warm < 400; ++warm) play();
    std::int64_t voiceFrames = 0;
    for (auto _ : state) {
        play();
        voiceFrames += static_cast<std::int64_t>(synth.SoundingVoiceCount()) * BUFFER_FRAMES;
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["voice_frames/s"] = benchmark::Counter(static_cast<double>(voiceFrames),
                                                          benchmark::Counter::kIsRate);
    state.counters["voices"] = synth.SoundingVoiceCount();
}
BENCHMARK(BM_ShortNotes);

int Fixed(int buffers, int voices) {
    auto synth = HeldChords(voices);
    std::vector<float> buffer(2 * BUFFER_FRAMES);
    std::int64_t voiceFrames = 0;
    for (int b = 0; b < buffers; ++b) {
        synth->Process(buffer);
        voiceFrames += static_cast<std::int64_t>(synth->SoundingVoiceCount()) * BUFFER_FRAMES;
    }
    std::printf("voice-frames %lld (%d voices, %d buffers of %d frames), checksum %g\n",
                static_cast<long long>(voiceFrames), synth->SoundingVoiceCount(), buffers, BUFFER_FRAMES,
                static_cast<double>(buffer[0]));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--fixed") == 0) return Fixed(std::atoi(argv[2]), std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
