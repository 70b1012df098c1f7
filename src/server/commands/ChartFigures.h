#pragma once
// What the default chart of a MIDI allows a play to reach: the service checks
// every trial against these figures. A screen of another shape can give
// another chart, so there are figures for each common shape; a trial needs
// to fit one of them.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gameplay/DefaultChart.h"

namespace Lumavell::Server {

// The chart of one screen shape.
struct ChartShape {
    std::int32_t blockCount = 0;
    std::int32_t longCount = 0;  // long blocks among them: judged at the head and at the end when touched
    std::int64_t maxScore = 0;   // every judgment Perfect at no offset, in the order that scores most
    // A touched long block is judged twice, an untouched one once (a miss).
    std::int32_t MaxJudgments() const { return blockCount + longCount; }
};

struct ChartFigures {
    std::vector<ChartShape> shapes;  // one per distinct chart, widest screen last

    std::int64_t MaxScore() const;
    std::int32_t MaxJudgments() const;
};

using Levels::Gameplay::CommonCanvasWidths;

// Throws std::runtime_error naming the problem when the bytes are not a MIDI
// file the game can read.
ChartFigures ComputeChartFigures(std::string_view midiBytes,
                                 std::span<const float> canvasWidths = CommonCanvasWidths());

// Figures per MIDI hash, each computed once (a chart of a long piece takes
// some milliseconds). Safe to use from several threads.
class ChartFiguresCache {
public:
    // `bytesOf` gives the MIDI's bytes, or nullopt when there is no such MIDI
    // (then nullopt). A MIDI that cannot be read throws, and is tried again
    // on the next call.
    std::optional<ChartFigures> Get(const std::string& hash,
                                    const std::function<std::optional<std::string>()>& bytesOf);

private:
    std::mutex mutex_;
    std::map<std::string, ChartFigures, std::less<>> figures_;
};

}  // namespace Lumavell::Server
