#pragma once
// Until the song selection screens exist, the menu the game returns to: the
// piece that is loaded, play it, or quit.

#include <functional>
#include <string>

#include "engine/Application.h"

namespace Lumavell {

struct MenuActions {
    std::function<std::string()> pieceName;
    std::function<void()> play;
    std::function<void()> playAuto;
};

void BuildMenuLevel(Engine::Application& app, const MenuActions& actions);

}  // namespace Lumavell
