#pragma once
// The chart the game builds for a piece with its default settings and track
// choice. The service ranks plays of that chart only: it checks each trial's
// judgment counts against it, and the game uploads only plays whose chart is
// one of these, so a play on other settings is never sent to be refused.
//
// The lanes spread over the width of the screen, and which notes become
// blocks depends on how far the imagined fingers must travel, so a screen of
// another shape can give another chart: there is one per common shape.

#include <cstdint>
#include <span>
#include <vector>

#include "gameplay/BlockInfo.h"
#include "music/NoteSequenceCollection.h"

namespace Lumavell::Levels::Gameplay {

struct ChartCounts {
    std::int32_t blockCount = 0;
    std::int32_t longCount = 0;  // long blocks among them

    bool operator==(const ChartCounts&) const = default;
};

ChartCounts CountsOf(std::span<const BlockInfo> chart);

// Canvas widths of the screen shapes a play may run on: 4:3, 16:10, 16:9,
// 19.5:9 and 21:9 at the canvas height of 1080.
std::span<const float> CommonCanvasWidths();

// The default chart's counts on a canvas of this width (1080 high).
ChartCounts DefaultChartCounts(const Dozud::V3::NoteSequenceCollection& collection, float canvasWidth);

// The distinct default charts over `canvasWidths`, in the order first met.
std::vector<ChartCounts> DefaultCharts(const Dozud::V3::NoteSequenceCollection& collection,
                                       std::span<const float> canvasWidths = CommonCanvasWidths());

}  // namespace Lumavell::Levels::Gameplay
