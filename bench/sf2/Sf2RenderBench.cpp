// The SoundFont synthesizer's render loop over held chords of TimGM6mb
// instruments, reported per voice-frame.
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
