/*
 * Creates an empty label, places it and returns its node for the caller to fill.
 */
#include "gameplay/screens/HudLabel.h"

namespace Lumavell::Levels::Gameplay {

Engine::Node& HudLabel(Engine::Node& parent, std::string name, float fontSize, Engine::TextAlign align,
                       Engine::Vec2 anchor, Engine::Vec2 pos, Engine::Vec2 size, bool bold) {
    Engine::Node& node = Engine::Ui::Label(parent, std::move(name), "", fontSize, align);
    node.rect.At(anchor).Pos(pos).Size(size);
    node.text->bold = bold;
    // Texts of up to 48 bytes can then be written in place without a new allocation.
    node.text->text.reserve(48);
    return node;
}

}  // namespace Lumavell::Levels::Gameplay
