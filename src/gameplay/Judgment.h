/*
 * Numbers the judgments from 0, the best, to 4, the worst, and gives each its display text.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace Lumavell::Levels::Gameplay {

enum class Judgment : std::int32_t { Perfect = 0, Great = 1, Good = 2, Bad = 3, Miss = 4 };

constexpr std::string_view GetJudgmentText(Judgment judgment) {
    switch (judgment) {
        case Judgment::Perfect: return "PERFECT";
        case Judgment::Great: return "GREAT";
        case Judgment::Good: return "GOOD";
        case Judgment::Bad: return "BAD";
        case Judgment::Miss: return "MISS";
    }
    // Reached only by a number cast to Judgment outside 0 to 4.
    return "MISS";
}

}  // namespace Lumavell::Levels::Gameplay
