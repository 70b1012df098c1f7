#pragma once
// Whether a trial could have come from a play of the MIDI's chart, and what
// the service makes of one that could: its grade, whether it passed, and its
// performance figure for the ranking.
//
// A finished play judges every block: instant and short blocks once, a long
// block twice when it was touched (head and end) and once when it was never
// touched (a miss). So its judgment count lies between the block count plus
// the touched long blocks and the block count plus all long blocks. A
// withdrawn play (left before the end) judged at most that many.

#include <cstdint>
#include <string>

#include "net/Trial.h"
#include "server/commands/ChartFigures.h"

namespace Lumavell::Server {

// Empty when the trial fits one of the chart's shapes; otherwise why not, as
// the caller is told.
std::string CheckTrial(const Net::Trial& trial, const ChartFigures& figures);

struct TrialJudgement {
    std::string grade;  // as the game's result screen grades it; empty for a withdrawn play
    bool passed = false;
    std::int32_t performance = 0;
};

// For a trial that passed CheckTrial.
TrialJudgement JudgeTrial(const Net::Trial& trial, const ChartFigures& figures);

// The accuracy scoring reaches with these counts, 0 without any.
float AccuracyOfCounts(const Net::Trial& trial);

}  // namespace Lumavell::Server
