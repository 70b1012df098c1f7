#pragma once
// The checks of the four settings records where they enter the game, in one
// call for the program's start, and the one line that tells the player.

#include <span>
#include <string>
#include <vector>

#include "app/GameScheduler.h"

namespace Lumavell::Levels {

// Puts every value of the application state's four records that cannot be
// used back to its default; returns one hint for each.
std::vector<std::string> ValidateSettings(GameScheduler& game);

// The first problem and how many more, for the error banner; empty for none.
std::string SettingsProblemSummary(std::span<const std::string> problems);

}  // namespace Lumavell::Levels
