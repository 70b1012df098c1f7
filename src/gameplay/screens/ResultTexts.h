#pragma once
// The grade a play earns by its accuracy and the lines the result screen
// shows for it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gameplay/Scoring.h"

namespace Lumavell::Levels::Gameplay {

struct GradeCutoff {
    std::string grade;
    float cutoff = 0;  // the least accuracy, 0 to 1, that earns it
};

// Best first, ending with a cutoff of 0 so every accuracy gets a grade.
std::span<const GradeCutoff> DefaultGradeCutoffs();

// The first cutoff at or below the accuracy; the last one when none is (an
// accuracy that is not a number).
const GradeCutoff& GetGrade(float accuracy, std::span<const GradeCutoff> cutoffs = DefaultGradeCutoffs());

struct ResultTexts {
    std::string score;
    std::string gradeLine;
    std::string counts;
    std::string statistics;
};

// Without judged offsets the average and spread show a dash, never "NaN".
ResultTexts MakeResultTexts(const PlayResult& result, std::string_view grade);

}  // namespace Lumavell::Levels::Gameplay
