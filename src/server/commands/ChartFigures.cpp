#include "server/commands/ChartFigures.h"

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "gameplay/GameplayConfigProto.h"
#include "gameplay/GameplaySettings.h"
#include "gameplay/MidiSynthConfig.h"
#include "gameplay/OneOnlyGameplayManagerV2.h"
#include "gameplay/Scoring.h"
#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"

namespace Lumavell::Server {

using namespace Levels::Gameplay;
using Dozud::V3::MidiFile;
using Dozud::V3::NoteSequenceCollection;

namespace {

// The game's canvas is 1080 units high whatever the screen; its width follows
// the screen's shape.
constexpr float CANVAS_HEIGHT = 1080;

// A level with nothing but a piece and a canvas: enough for the manager to
// lay out its lanes and build the chart.
class ChartLevel final : public IGameplayLevel {
public:
    ChartLevel(float ticksPerBeat, float canvasWidth, std::span<const Sequence* const> sequences)
        : clock_(ticksPerBeat, 2), ticksPerBeat_(ticksPerBeat), canvasWidth_(canvasWidth), sequences_(sequences) {}

    IGameClock& Clock() override { return clock_; }
    float TicksPerBeat() const override { return ticksPerBeat_; }
    float CanvasWidth() const override { return canvasWidth_; }
    float CanvasHeight() const override { return CANVAS_HEIGHT; }
    std::span<const Sequence* const> GameSequences() const override { return sequences_; }
    void AddBackgroundNotes(std::span<const Note* const>) override {}
    IGameplayView& View() override { return view_; }
    void PlayBackgroundNote(const Note&) override {}
    void StartNote(const Note&) override {}
    void StopNote(const Note&) override {}

private:
    FixedTempoClock clock_;
    float ticksPerBeat_;
    float canvasWidth_;
    std::span<const Sequence* const> sequences_;
    IGameplayView view_;
};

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

ChartShape ShapeOf(const NoteSequenceCollection& collection, std::span<const Sequence* const> played,
                   float canvasWidth) {
    auto config = Storage::Protos::Json::V1::GameplayConfigProto::CreateDefault();
    ScoringManager scoring;
    OneOnlyGameplayManagerV2 manager(scoring);
    std::mt19937 random(0);  // colours only
    ApplyGameplayConfig(
        config, manager, scoring, [](std::string_view) { return true; }, random);
    ChartLevel level(static_cast<float>(collection.file->ticksPerBeat), canvasWidth, played);
    manager.Init(level);

    ChartShape shape;
    shape.canvasWidth = canvasWidth;
    const auto& chart = manager.Chart();
    shape.blockCount = static_cast<std::int32_t>(chart.size());
    shape.longCount = static_cast<std::int32_t>(
        std::count_if(chart.begin(), chart.end(), [](const BlockInfo& b) { return b.type == BlockType::LONG; }));
    shape.maxScore = MaxScore(shape.blockCount, shape.longCount);
    return shape;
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

std::span<const float> CommonCanvasWidths() {
    static const std::array<float, 5> widths = {CANVAS_HEIGHT * 4 / 3, CANVAS_HEIGHT * 16 / 10, CANVAS_HEIGHT * 16 / 9,
                                                CANVAS_HEIGHT * 19.5f / 9, CANVAS_HEIGHT * 21 / 9};
    return widths;
}

ChartFigures ComputeChartFigures(std::string_view midiBytes, std::span<const float> canvasWidths) {
    std::shared_ptr<const MidiFile> file;
    try {
        file = std::make_shared<const MidiFile>(std::vector<std::uint8_t>(midiBytes.begin(), midiBytes.end()));
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("The MIDI file cannot be read: ") + e.what());
    }
    const NoteSequenceCollection collection(file);
    // The track choice a player starts with on a piece never configured.
    const auto tracks = Storage::Protos::Json::V1::MidiSynthConfigProto::CreateDefault(collection);
    std::vector<const Sequence*> played;
    for (const auto& state : tracks.sequenceStateList) {
        if (state.shouldUseInGame && state.sequenceIndex >= 0 &&
            state.sequenceIndex < static_cast<std::int32_t>(collection.sequences.size())) {
            played.push_back(&collection.sequences[static_cast<std::size_t>(state.sequenceIndex)]);
        }
    }
    ChartFigures figures;
    for (const float width : canvasWidths) {
        ChartShape shape = ShapeOf(collection, played, width);
        const bool known = std::any_of(figures.shapes.begin(), figures.shapes.end(), [&](const ChartShape& s) {
            return s.blockCount == shape.blockCount && s.longCount == shape.longCount;
        });
        if (!known) figures.shapes.push_back(shape);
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
