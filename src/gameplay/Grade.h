#pragma once
// The grade a play earns by its accuracy. In the judged core so that the
// result screen and the service grade a play alike.

#include <span>
#include <string>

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

}  // namespace Lumavell::Levels::Gameplay
