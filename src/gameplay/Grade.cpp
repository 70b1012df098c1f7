/*
 * Maps an accuracy to the first row of a best-first table whose cutoff it reaches, so the row
 * order decides the grade.
 */
#include "gameplay/Grade.h"

#include <array>
#include <stdexcept>

namespace Lumavell::Levels::Gameplay {

std::span<const GradeCutoff> DefaultGradeCutoffs() {
    static const std::array<GradeCutoff, 7> cutoffs = {
        GradeCutoff{"SS", 1.0f}, GradeCutoff{"S", 0.95f}, GradeCutoff{"A", 0.9f}, GradeCutoff{"B", 0.8f},
        GradeCutoff{"C", 0.7f},  GradeCutoff{"D", 0.5f},  GradeCutoff{"F", 0.0f},
    };
    return cutoffs;
}

const GradeCutoff& GetGrade(float accuracy, std::span<const GradeCutoff> cutoffs) {
    if (cutoffs.empty()) throw std::invalid_argument("GetGrade: the grade table is empty");
    for (const GradeCutoff& cutoff : cutoffs) {
        // Cutoffs are inclusive: in the default table 0.95 earns S, while 0.94 falls through to A.
        if (cutoff.cutoff <= accuracy) return cutoff;
    }
    return cutoffs.back();
}

}  // namespace Lumavell::Levels::Gameplay
