// What checking a trial costs the service: building a MIDI's chart figures
// (once per MIDI, for every common screen shape) and checking one trial
// against figures already cached.
// Run: build/release/bench/trialcheck/trialcheck_bench

#include <benchmark/benchmark.h>

#include <string>

#include "server/commands/ChartFigures.h"
#include "server/commands/TrialCheck.h"
#include "support/ReadFile.h"
#include "toolkit/Log.h"

using namespace Lumavell::Server;

namespace {

// Times the making of chart figures from a MIDI's bytes and, apart from that, the checking and
// judging of one trial. The files are read before timing starts, so disk access is left out. The
// argument of the first case is an index into PIECES, so its DenseRange must change with the
// array.
const std::string PIECES[] = {
    LUMAVELL_SOURCE_DIR "/resources/midi/test-piece.mid",
    LUMAVELL_PLANETBLUPI_DIR "/music003.mid",
    LUMAVELL_PLANETBLUPI_DIR "/music009.mid",
};

std::string Bytes(std::size_t piece) {
    const auto bytes = Lumavell::Testing::ReadFile(PIECES[piece]);
    return std::string(bytes.begin(), bytes.end());
}

void ChartFiguresOfAPiece(benchmark::State& state) {
    Systemf::Log::SetEcho(false);
    const std::string bytes = Bytes(static_cast<std::size_t>(state.range(0)));
    std::int32_t judgments = 0;
    for (auto _ : state) {
        const ChartFigures figures = ComputeChartFigures(bytes);
        judgments = figures.MaxJudgments();
        benchmark::DoNotOptimize(figures.MaxScore());
    }
    state.counters["judgments"] = judgments;
    // The file name alone: what follows the last slash, such as music003.mid.
    state.SetLabel(PIECES[state.range(0)].substr(PIECES[state.range(0)].rfind('/') + 1));
}
BENCHMARK(ChartFiguresOfAPiece)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void CheckAndJudgeATrial(benchmark::State& state) {
    Systemf::Log::SetEcho(false);
    const ChartFigures figures = ComputeChartFigures(Bytes(2));
    Lumavell::Net::Trial trial;
    // The trial counts every block of the first screen shape as perfect, in one unbroken combo, so
    // its numbers come from the very figures it is checked against. front() needs at least one
    // shape.
    trial.perfectCount = figures.shapes.front().blockCount;
    trial.combo = trial.perfectCount;
    trial.accuracy = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CheckTrial(trial, figures));
        benchmark::DoNotOptimize(JudgeTrial(trial, figures));
    }
}
BENCHMARK(CheckAndJudgeATrial);

}  // namespace

BENCHMARK_MAIN();
