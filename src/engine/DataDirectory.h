#pragma once
// Where the application keeps its persistent files: $LUMAVELL_DATA_DIR when
// set (tests, portable installs; a relative one is inside the current
// directory), else $XDG_DATA_HOME/lumavell, else
// ~/.local/share/lumavell. Created on first use.

#include <filesystem>

namespace Lumavell::Engine {

std::filesystem::path DataDirectory();

}  // namespace Lumavell::Engine
