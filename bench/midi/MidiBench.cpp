// Parsing and grouping the ten planetblupi pieces, against libsmf loading the
// same bytes from memory. Both sides start from bytes already in memory, so
// the figures compare parsers, not the disk. Both run with the heap setting
// the game starts with; --default-heap leaves the C library's defaults.
#include <benchmark/benchmark.h>
#include <smf.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"
#include "support/ReadFile.h"
#include "toolkit/HeapReuse.h"
#include "toolkit/Log.h"

using Dozud::V3::MidiFile;
using Dozud::V3::NoteSequenceCollection;

namespace {

const std::vector<std::vector<std::uint8_t>>& Pieces() {
    static const std::vector<std::vector<std::uint8_t>> pieces = [] {
        std::vector<std::vector<std::uint8_t>> all;
        for (int i = 0; i < 10; ++i) {
            const std::string path = std::string(LUMAVELL_PLANETBLUPI_DIR) + "/music00" + std::to_string(i) + ".mid";
            all.push_back(Lumavell::Testing::ReadFile(path));
        }
        return all;
    }();
    return pieces;
}

// On a shared machine the fastest repetition is the fairest figure.
double Fastest(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

std::int64_t TotalBytes() {
    std::int64_t total = 0;
    for (const auto& piece : Pieces()) total += static_cast<std::int64_t>(piece.size());
    return total;
}

void OursParseAndGroup(benchmark::State& state) {
    Systemf::Log::SetEcho(false);
    for (auto _ : state) {
        for (const auto& piece : Pieces()) {
            // The copy is part of the cost: the file object keeps its own bytes.
            auto file = std::make_shared<const MidiFile>(piece);
            NoteSequenceCollection notes(file);
            benchmark::DoNotOptimize(notes.noteCount);
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(OursParseAndGroup)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

void OursParseOnly(benchmark::State& state) {
    Systemf::Log::SetEcho(false);
    for (auto _ : state) {
        for (const auto& piece : Pieces()) {
            MidiFile file(piece);
            benchmark::DoNotOptimize(file.combinedTrack.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(OursParseOnly)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

// Grouping alone, on files parsed once up front.
void OursGroupOnly(benchmark::State& state) {
    Systemf::Log::SetEcho(false);
    std::vector<std::shared_ptr<const MidiFile>> files;
    for (const auto& piece : Pieces()) files.push_back(std::make_shared<const MidiFile>(piece));
    for (auto _ : state) {
        for (const auto& file : files) {
            NoteSequenceCollection notes(file);
            benchmark::DoNotOptimize(notes.noteCount);
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(OursGroupOnly)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

void LibsmfLoad(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& piece : Pieces()) {
            smf_t* smf = smf_load_from_memory(piece.data(), static_cast<int>(piece.size()));
            if (smf == nullptr) {
                state.SkipWithError("libsmf failed to load a piece");
                return;
            }
            benchmark::DoNotOptimize(smf->number_of_tracks);
            smf_delete(smf);
        }
    }
    state.SetBytesProcessed(state.iterations() * TotalBytes());
}
BENCHMARK(LibsmfLoad)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", Fastest);

}  // namespace

int main(int argc, char** argv) {
    bool defaultHeap = false;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--default-heap") {
            defaultHeap = true;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (!defaultHeap) Systemf::KeepFreedMemoryForReuse();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
