#pragma once
// The one line a headless play prints when it ends, for scripts and CI:
//   result score=12345 grade=S perfect=120 great=3 good=0 bad=0 miss=1 maxCombo=98 accuracy=97.83%
// Keys and their order are a contract; the score is a plain integer, the
// grade as the result screen shows it, the accuracy a percentage with two decimals.

#include <string>

#include "gameplay/Scoring.h"

namespace Lumavell::Levels::Gameplay {

std::string ResultLine(const PlayResult& result);

}  // namespace Lumavell::Levels::Gameplay
