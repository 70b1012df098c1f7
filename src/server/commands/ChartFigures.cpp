#include "server/commands/ChartFigures.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "gameplay/GameplayView.h"
#include "gameplay/Scoring.h"
#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"

namespace Lumavell::Server {

using namespace Levels::Gameplay;
using Dozud::V3::MidiFile;
using Dozud::V3::NoteSequenceCollection;

namespace {

// Sums the additions in 64 bits: the play's own score is 32-bit.
class ScoreSum final : public IGameplayView {
public:
    void OnScoreChanged(int, int addition) override { total += addition; }
    std::int64_t total = 0;
};

// The most a chart of these blocks can score: every judgment Perfect at no
// offset with the combo never broken. The combo bonus grows with each
// judgment, so the lighter long-block heads are put first, where it is least.
std::int64_t MaxScore(std::int32_t blockCount, std::int32_t longCount) {
    ScoreSum sum;
    ScoringManager scoring;
    scoring.Init(1, &sum);
    Block head;
    head.type = BlockType::LONG;
    Block full;  // instant and short blocks, and long ends released on time, weigh alike
    full.type = BlockType::INSTANT;
    for (std::int32_t i = 0; i < longCount + blockCount; ++i) {
        scoring.CountScoreForBlock(0, i < longCount ? head : full, false, false);
        scoring.score = 0;  // only the additions count here
    }
    return sum.total;
}

}  // namespace

std::int64_t ChartFigures::MaxScore() const {
    std::int64_t most = 0;
    for (const ChartShape& shape : shapes) most = std::max(most, shape.maxScore);
    return most;
}

std::int32_t ChartFigures::MaxJudgments() const {
    std::int32_t most = 0;
    for (const ChartShape& shape : shapes) most = std::max(most, shape.MaxJudgments());
    return most;
}

ChartFigures ComputeChartFigures(std::string_view midiBytes, std::span<const float> canvasWidths) {
    std::shared_ptr<const MidiFile> file;
    try {
        file = std::make_shared<const MidiFile>(std::vector<std::uint8_t>(midiBytes.begin(), midiBytes.end()));
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("The MIDI file cannot be read: ") + e.what());
    }
    const NoteSequenceCollection collection(file);
    ChartFigures figures;
    for (const ChartCounts& counts : DefaultCharts(collection, canvasWidths)) {
        ChartShape shape;
        shape.blockCount = counts.blockCount;
        shape.longCount = counts.longCount;
        shape.maxScore = MaxScore(counts.blockCount, counts.longCount);
        figures.shapes.push_back(shape);
    }
    return figures;
}

std::optional<ChartFigures> ChartFiguresCache::Get(const std::string& hash,
                                                   const std::function<std::optional<std::string>()>& bytesOf) {
    {
        std::lock_guard lock(mutex_);
        if (auto found = figures_.find(hash); found != figures_.end()) return found->second;
    }
    // Computed outside the lock: two callers may both compute a new piece,
    // which is cheaper than making every trial wait on one chart.
    std::optional<std::string> bytes = bytesOf();
    if (!bytes) return std::nullopt;
    ChartFigures figures = ComputeChartFigures(*bytes);
    std::lock_guard lock(mutex_);
    return figures_.try_emplace(hash, std::move(figures)).first->second;
}

}  // namespace Lumavell::Server
