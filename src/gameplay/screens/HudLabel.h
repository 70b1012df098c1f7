#pragma once
// The text nodes the play's HUD and pages are made of: a label placed by
// anchor, position and size, with room reserved for the numbers written into
// it every frame.

#include <string>

#include "engine/Node.h"
#include "engine/Ui.h"

namespace Lumavell::Levels::Gameplay {

Engine::Node& HudLabel(Engine::Node& parent, std::string name, float fontSize, Engine::TextAlign align,
                       Engine::Vec2 anchor, Engine::Vec2 pos, Engine::Vec2 size, bool bold = false);

}  // namespace Lumavell::Levels::Gameplay
