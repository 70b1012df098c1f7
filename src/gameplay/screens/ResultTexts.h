#pragma once
// The lines the result screen shows for a play and its grade (the grade
// scale itself is the judged core's, in gameplay/Grade.h).

#include <string>
#include <string_view>

#include "gameplay/Grade.h"
#include "gameplay/Scoring.h"

namespace Lumavell::Levels::Gameplay {

struct ResultTexts {
    std::string score;
    std::string gradeLine;
    std::string counts;
    std::string statistics;
};

// Without judged offsets the average and spread show a dash, never "NaN".
ResultTexts MakeResultTexts(const PlayResult& result, std::string_view grade);

}  // namespace Lumavell::Levels::Gameplay
