#pragma once

#include <optional>
#include <string_view>

#include "toolkit/Color.h"

namespace Lumavell::Levels::Gameplay {

using Uif::Color;

// An HTML colour text: #rgb, #rrggbb, #rrggbbaa or a basic colour name.
// Nothing when the text is no colour.
std::optional<Color> ParseHtmlColor(std::string_view text);

// Hue in [0, 1] at full saturation and value, alpha 1.
Color ColorFromHue(float hue);

}  // namespace Lumavell::Levels::Gameplay
