/*
 * Builds charts without playing them, to count their blocks. The default track choice picks the
 * sequences, then CountsOn sets up a manager with the default config, hands it a bare ChartLevel
 * of the wanted canvas width and counts the chart that Init leaves behind. DefaultCharts repeats
 * this per width and keeps the distinct counts.
 */
#include "gameplay/DefaultChart.h"

#include <algorithm>
#include <array>
#include <random>

#include "gameplay/GameClock.h"
#include "gameplay/GameplayConfigProto.h"
#include "gameplay/GameplaySettings.h"
#include "gameplay/GameplayView.h"
#include "gameplay/IGameplayLevel.h"
#include "gameplay/MidiSynthConfig.h"
#include "gameplay/OneOnlyGameplayManagerV2.h"
#include "gameplay/Scoring.h"

namespace Lumavell::Levels::Gameplay {

using Dozud::V3::NoteSequenceCollection;

namespace {

// The game's canvas is 1080 units high whatever the screen; its width follows
// the screen's shape.
constexpr float CANVAS_HEIGHT = 1080;

// A level with nothing but a piece and a canvas: enough for the manager to
// lay out its lanes and build the chart.
class ChartLevel final : public IGameplayLevel {
public:
    // The clock runs at a fixed 2 beats per second, so tempo changes in the piece play no part
    // here. The sequences are only viewed, not copied: the caller's list must outlive the level.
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

// The track choice a player starts with on a piece never configured.
std::vector<const Sequence*> DefaultPlayedSequences(const NoteSequenceCollection& collection) {
    // The result points into the collection's own sequences, so the collection must stay alive and
    // its list unchanged while the pointers are in use.
    const auto tracks = Storage::Protos::Json::V1::MidiSynthConfigProto::CreateDefault(collection);
    std::vector<const Sequence*> played;
    for (const auto& state : tracks.sequenceStateList) {
        // An index outside the collection is skipped rather than followed, as it would read past
        // the sequence list.
        if (state.shouldUseInGame && state.sequenceIndex >= 0 &&
            state.sequenceIndex < static_cast<std::int32_t>(collection.sequences.size())) {
            played.push_back(&collection.sequences[static_cast<std::size_t>(state.sequenceIndex)]);
        }
    }
    return played;
}

ChartCounts CountsOn(const NoteSequenceCollection& collection, std::span<const Sequence* const> played,
                     float canvasWidth) {
    auto config = Storage::Protos::Json::V1::GameplayConfigProto::CreateDefault();
    ScoringManager scoring;
    OneOnlyGameplayManagerV2 manager(scoring);
    // A fixed seed keeps repeated runs alike.
    std::mt19937 random(0);  // colours only
    ApplyGameplayConfig(
        config, manager, scoring, [](std::string_view) { return true; }, random);
    // Reads through collection.file, so the collection must have its file set.
    ChartLevel level(static_cast<float>(collection.file->ticksPerBeat), canvasWidth, played);
    // The config has to be applied first, since Init lays out the lanes and builds the chart from
    // the manager's settings. The counts are returned by value, so nothing refers to the local
    // manager or level afterwards.
    manager.Init(level);
    return CountsOf(manager.Chart());
}

}  // namespace

ChartCounts CountsOf(std::span<const BlockInfo> chart) {
    ChartCounts counts;
    counts.blockCount = static_cast<std::int32_t>(chart.size());
    counts.longCount = static_cast<std::int32_t>(
        std::count_if(chart.begin(), chart.end(), [](const BlockInfo& b) { return b.type == BlockType::LONG; }));
    return counts;
}

std::span<const float> CommonCanvasWidths() {
    // Width is height times the screen's ratio: 1440, 1728, 1920, 2340 and 2520 units. The array
    // is static so that the returned span stays valid after the call.
    static const std::array<float, 5> widths = {CANVAS_HEIGHT * 4 / 3, CANVAS_HEIGHT * 16 / 10, CANVAS_HEIGHT * 16 / 9,
                                                CANVAS_HEIGHT * 19.5f / 9, CANVAS_HEIGHT * 21 / 9};
    return widths;
}

ChartCounts DefaultChartCounts(const NoteSequenceCollection& collection, float canvasWidth) {
    const std::vector<const Sequence*> played = DefaultPlayedSequences(collection);
    return CountsOn(collection, played, canvasWidth);
}

std::vector<ChartCounts> DefaultCharts(const NoteSequenceCollection& collection, std::span<const float> canvasWidths) {
    // The track choice does not depend on the width, so it is made once and shared by all the
    // charts.
    const std::vector<const Sequence*> played = DefaultPlayedSequences(collection);
    std::vector<ChartCounts> charts;
    for (const float width : canvasWidths) {
        const ChartCounts counts = CountsOn(collection, played, width);
        // Charts are compared by block count and long count alone: two widths that choose
        // different notes but reach the same two numbers give one entry.
        if (std::find(charts.begin(), charts.end(), counts) == charts.end()) charts.push_back(counts);
    }
    return charts;
}

}  // namespace Lumavell::Levels::Gameplay
