#pragma once

#include <cstdint>

namespace Lumavell::Levels::Gameplay {

// An instant block is tapped or slid onto, a short block tapped, a long block
// tapped and held to its note's end.
enum class BlockType : std::int32_t { INSTANT = 0, SHORT = 1, LONG = 2 };

}  // namespace Lumavell::Levels::Gameplay
