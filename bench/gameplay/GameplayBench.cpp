// Chart generation and the per-frame gameplay step. The frame benchmarks also
// count heap allocations after warm-up through the counting allocator.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gameplay/Autoplay.h"
#include "gameplay/GameClock.h"
#include "gameplay/GameplayConfigProto.h"
#include "gameplay/GameplaySession.h"
#include "gameplay/GameplaySettings.h"
#include "gameplay/OneOnlyGameplayManagerV2.h"
#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"
#include "support/CountingAllocator.h"
#include "support/ReadFile.h"
#include "toolkit/Easing.h"

using namespace Lumavell::Levels::Gameplay;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;
using Lumavell::Testing::AllocationCounter;
using Lumavell::Testing::ReadFile;

namespace {

// Times block generation on its own, from a real MIDI file and from synthetic notes, and then
// whole frames of play. The chart benchmarks take a generator copied out of a configured manager
// and call GenerateBlocks on it repeatedly. The frame benchmarks step a live manager, one directly
// against the stub level below, the other through a session played by AutoplayPlayer. Each of
// those two plays 600 untimed frames before it creates its allocation counter, so memory taken
// while play gets going is not counted.
class BenchLevel : public IGameplayLevel {
public:
    // Both initialisers read the parameter, which hides the member of the same name. The 2 is
    // beats a second: with 480 ticks per beat it gives the 960 ticks a second that
    // SyntheticSequence assumes, and the two must stay in step.
    explicit BenchLevel(float ticksPerBeat) : clock(ticksPerBeat, 2), ticksPerBeat(ticksPerBeat) {}
    IGameClock& Clock() override { return clock; }
    float TicksPerBeat() const override { return ticksPerBeat; }
    float CanvasWidth() const override { return 1920; }
    float CanvasHeight() const override { return 1080; }
    std::span<const Sequence* const> GameSequences() const override { return sequences; }
    void AddBackgroundNotes(std::span<const Note* const>) override {}
    IGameplayView& View() override { return view; }
    void PlayBackgroundNote(const Note&) override {}
    void StartNote(const Note&) override {}
    void StopNote(const Note&) override {}

    FixedTempoClock clock;
    float ticksPerBeat;
    std::vector<const Sequence*> sequences;
    IGameplayView view;
};

// `count` notes over `seconds` at 480 ticks per beat (960 ticks a second).
Sequence SyntheticSequence(int count, float seconds, float minDuration, float maxDuration, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> start(0, seconds), duration(minDuration, maxDuration);
    std::uniform_int_distribution<int> key(36, 96);
    std::vector<float> starts(static_cast<std::size_t>(count));
    for (float& s : starts) s = start(random);
    // Sorted before the notes are made, so that they come out in order of start. Durations and
    // keys are drawn afterwards, one pair per note.
    std::sort(starts.begin(), starts.end());
    Sequence sequence;
    for (float s : starts) {
        Note& note = sequence.notes.emplace_back();
        note.start = static_cast<std::int32_t>(s * 960);
        // At least one tick, so a note never ends where it starts. With a start of 1.5 s and a
        // duration of 0.5 s the note runs from tick 1440 to tick 1920.
        note.end = note.start + std::max(1, static_cast<std::int32_t>(duration(random) * 960));
        note.duration = note.end - note.start;
        // The seconds are derived back from the truncated ticks and not taken from the random
        // values, so both units describe the same instant: 1440 ticks give 1.5 s.
        note.startSeconds = static_cast<float>(note.start) / 960;
        note.endSeconds = static_cast<float>(note.end) / 960;
        note.durationSeconds = note.endSeconds - note.startSeconds;
        note.note = static_cast<std::uint8_t>(key(random));
        note.velocity = 100;
    }
    return sequence;
}

// Applies the preset to a throwaway manager and copies its generator out. The assignment replaces
// whatever the caller had set on its generator, so changes such as another maxTouchCount must come
// after this call.
void ConfigureGenerator(SingleLaneBlockGenerator& generator, GameplayConfigProto::DifficaultyPresetEnum preset) {
    auto config = GameplayConfigProto::CreateDefault();
    config.difficultyPreset = preset;
    ScoringManager scoring;
    OneOnlyGameplayManagerV2 manager(scoring);
    std::mt19937 random(1);
    ApplyGameplayConfig(
        config, manager, scoring, [](std::string_view) { return true; }, random);
    generator = manager.generator;
    generator.laneCount = manager.laneCount;
    generator.laneX.clear();
    // Spreads the lanes evenly from x = 60 to x = 1860, which leaves 60 units at either edge of a
    // 1920 wide canvas. Four lanes would stand at 60, 660, 1260 and 1860. The step divides by
    // laneCount - 1, so there must be at least two lanes.
    for (int i = 0; i < manager.laneCount; ++i)
        generator.laneX.push_back(60 + 1800.0f / static_cast<float>(manager.laneCount - 1) * static_cast<float>(i));
}

void BM_ChartLargestPlanetblupi(benchmark::State& state) {
    auto file = std::make_shared<Dozud::V3::MidiFile>(ReadFile(LUMAVELL_PLANETBLUPI_DIR "/music009.mid"));
    Dozud::V3::NoteSequenceCollection collection(file);
    SingleLaneBlockGenerator generator;
    ConfigureGenerator(generator, static_cast<GameplayConfigProto::DifficaultyPresetEnum>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(generator.GenerateBlocks(collection.sequences).size());
    }
    state.counters["notes"] = collection.noteCount;
    state.counters["blocks"] = static_cast<double>(generator.blocks.size());
}
BENCHMARK(BM_ChartLargestPlanetblupi)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ChartSynthetic20000Notes(benchmark::State& state) {
    Sequence sequence = SyntheticSequence(20000, 600, 0.05f, 2, 11);
    std::vector<const Sequence*> sequences{&sequence};
    SingleLaneBlockGenerator generator;
    ConfigureGenerator(generator, static_cast<GameplayConfigProto::DifficaultyPresetEnum>(state.range(0)));
    // A zero keeps the finger limit that the preset gave; 12 and 128 replace it.
    if (state.range(1) > 0) generator.maxTouchCount = static_cast<std::int32_t>(state.range(1));
    for (auto _ : state) {
        benchmark::DoNotOptimize(generator.GenerateBlocks(sequences).size());
    }
    state.counters["blocks"] = static_cast<double>(generator.blocks.size());
}
// BEGINNER, LUNATIC, and LUNATIC with 12 and with 128 fingers (the bounded search).
BENCHMARK(BM_ChartSynthetic20000Notes)
    ->Args({0, 0})
    ->Args({4, 0})
    ->Args({4, 12})
    ->Args({4, 128})
    ->Unit(benchmark::kMillisecond);

// Density: LUNATIC with 12 fingers over a fixed 600 s, 10k to 80k notes. The
// finger matching of each batch dominates once batches fill all fingers.
void BM_ChartDense12Fingers(benchmark::State& state) {
    // 10 000 notes in 600 s already mean about 17 sounding at once, and 80 000 about 137, so even
    // the thinnest run has more notes than the 12 fingers.
    Sequence sequence = SyntheticSequence(static_cast<int>(state.range(0)), 600, 0.05f, 2, 13);
    std::vector<const Sequence*> sequences{&sequence};
    SingleLaneBlockGenerator generator;
    ConfigureGenerator(generator, GameplayConfigProto::DifficaultyPresetEnum::LUNATIC);
    generator.maxTouchCount = 12;
    for (auto _ : state) {
        benchmark::DoNotOptimize(generator.GenerateBlocks(sequences).size());
    }
    state.counters["blocks"] = static_cast<double>(generator.blocks.size());
}
BENCHMARK(BM_ChartDense12Fingers)->Arg(10000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

// A dense piece keeps about 300 blocks live; each frame ten fingers rest or
// tap, spread over the lanes.
void BM_FrameStep300Blocks10Touches(benchmark::State& state) {
    // 300 short notes a second on 24 lanes, gathered into 20 batches a second
    // (spawning takes one batch a frame); a block lives for the 1 s look-ahead
    // and 0.5 s grace.
    Sequence sequence = SyntheticSequence(300 * 700, 700, 0.3f, 0.8f, 5);
    BenchLevel level(480);
    level.sequences = {&sequence};
    ScoringManager scoring;
    OneOnlyGameplayManagerV2 manager(scoring);
    manager.laneCount = 24;
    manager.cacheBeats = 2;
    manager.graceBeats = 1;
    manager.cacheEsType = Uif::EsType::QuadOut;
    manager.graceEsType = Uif::EsType::QuadIn;
    manager.generator.maxTouchCount = 24;
    manager.generator.blockCoalesceSeconds = 0.05f;
    manager.generator.instantBlockSeconds = 0.1f;
    manager.generator.shortBlockSeconds = 1;
    manager.generator.maxTouchMoveVelocity = 1e6f;
    scoring.Init(1, &level.view);
    manager.Init(level);

    // One frame, in this order: the clock moves, blocks are generated for the new time, the
    // touches are fed in, and only then are the blocks updated.
    auto frame = [&](int n) {
        level.clock.AdvanceTime(1.0f / 60);
        manager.GenerateBlocks();
        for (int f = 0; f < 10; ++f) {
            // The fingers stand 180 units apart, from x = 60 to x = 1680. Adding f staggers the
            // taps: finger 0 taps on frames 0 and 30, finger 1 on 29 and 59, so at most one finger
            // taps in a frame.
            const float x = 60 + 180.0f * static_cast<float>(f);
            // Fingers tap every 30 frames and rest otherwise.
            if ((n + f) % 30 == 0) manager.ProcessTouchDown(f, x, 80);
            else manager.ProcessTouchHold(f, x, 80);
        }
        manager.UpdateBlocks();
    };
    int n = 0;
    for (; n < 600; ++n) frame(n);  // warm-up: 10 s of play
    const AllocationCounter counter;
    double live = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        frame(n++);
        live += static_cast<double>(manager.BlockCount());
        ++frames;
    }
    const std::int64_t allocations = counter.Count();  // before the counters allocate
    state.counters["liveBlocks"] = live / static_cast<double>(frames);
    state.counters["allocsAfterWarmup"] = static_cast<double>(allocations);
}
// The count is fixed because the notes are finite: 600 + 30 000 frames at 1/60 s are 510 s of
// play, inside the 700 s that were generated.
BENCHMARK(BM_FrameStep300Blocks10Touches)->Iterations(30000)->Unit(benchmark::kMicrosecond);

// Takes the session's MIDI events and does no more than count them; Process leaves its buffer as
// it is. No sound is rendered, so the session benchmark measures the game and not a synthesiser.
class CountingSynth final : public Dozud::V3::IMidiSynth {
public:
    void NoteOff(int, std::uint8_t, std::uint8_t) override { ++calls; }
    void NoteOn(int, std::uint8_t, std::uint8_t) override { ++calls; }
    void Controller(int, std::uint8_t, std::uint8_t) override { ++calls; }
    void ProgramChange(int, std::uint8_t) override { ++calls; }
    void PitchBend(int, std::uint8_t, std::uint8_t) override { ++calls; }
    void Reset() override {}
    void SetVolume(float) override {}
    void Process(std::span<float>) override {}
    long long calls = 0;
};

// A whole frame of a real play with the autoplay player: the sequencer,
// background notes, spawning, touches and the update.
void BM_SessionFrameLargestPlanetblupi(benchmark::State& state) {
    auto file = std::make_shared<Dozud::V3::MidiFile>(ReadFile(LUMAVELL_PLANETBLUPI_DIR "/music009.mid"));
    Dozud::V3::NoteSequenceCollection collection(file);
    std::vector<const Sequence*> all;
    // The pointers refer to elements of the collection, which therefore has to outlive their use
    // and must not change its list of sequences.
    for (const auto& sequence : collection.sequences) all.push_back(&sequence);
    CountingSynth synth;
    IGameplayView view;
    GameplaySession session(collection, synth, view, {});
    auto config = GameplayConfigProto::CreateDefault();
    config.difficultyPreset = GameplayConfigProto::DifficaultyPresetEnum::LUNATIC;
    std::mt19937 random(1);
    ApplyGameplayConfig(
        config, session.Manager(), session.Scoring(), [](std::string_view) { return true; }, random);
    session.SetSequences(all, all);
    session.Start();
    AutoplayPlayer autoplay(session.Manager(), session.Scoring());
    auto frame = [&] {
        // When BeginFrame returns false the frame ends at once, without autoplay and without
        // EndFrame.
        if (!session.BeginFrame(1.0f / 60)) return;
        autoplay.Play();
        session.EndFrame();
    };
    for (int n = 0; n < 600; ++n) frame();
    const AllocationCounter counter;
    for (auto _ : state) frame();
    const std::int64_t allocations = counter.Count();
    state.counters["allocsAfterWarmup"] = static_cast<double>(allocations);
    state.counters["judgments"] = session.Scoring().JudgmentCount();
}
BENCHMARK(BM_SessionFrameLargestPlanetblupi)->Iterations(6000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
