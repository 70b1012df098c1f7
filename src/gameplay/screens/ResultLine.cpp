/*
 * Formats a play's score, counts and accuracy as one line, with the grade looked up from the
 * unscaled accuracy.
 */
#include "gameplay/screens/ResultLine.h"

#include "gameplay/screens/ResultTexts.h"
#include "toolkit/Format.h"

namespace Lumavell::Levels::Gameplay {

std::string ResultLine(const PlayResult& result) {
    return Systemf::Format(
        "result score={0} grade={1} perfect={2} great={3} good={4} bad={5} miss={6} maxCombo={7} accuracy={8:F2}%",
        result.score, GetGrade(result.accuracy).grade, result.perfectCount, result.greatCount, result.goodCount,
        result.badCount, result.missCount, result.maxComboCount, result.accuracy * 100);
}

}  // namespace Lumavell::Levels::Gameplay
