#pragma once
// A picture cropped to a frame's proportions with rounded, anti-aliased
// corners: the cut covers of the song browser, made once per frame size and
// kept in the web cache as PNG.

#include <memory>
#include <string>
#include <string_view>

#include "engine/Texture.h"

namespace Lumavell::Net {

// Width of the anti-aliased edge, in texture pixels.
inline constexpr float CUT_FEATHER = 1;
inline constexpr Engine::Color32 CUT_CLEAR{0, 0, 0, 0};

// The middle of `source` in the proportions sizeX : sizeY (no scaling), with
// corners of radius borderRadius in frame units (sizeX wide). Every pixel it
// touches lies inside the new texture: a thin frame keeps at least one pixel
// on each side, and a radius beyond half the shorter side is taken as half
// (a disc or a stadium), so a huge one costs no more than that. Throws
// std::invalid_argument for a size that is not a positive finite number or a
// NaN radius.
std::shared_ptr<Engine::Texture> CutImage(const Engine::Texture& source, float sizeX, float sizeY, float borderRadius);

// "{key}-cut{x}x{y}-{radius}.png", each number truncated towards zero.
std::string BuildCutKey(std::string_view textureKey, float sizeX, float sizeY, float borderRadius);

}  // namespace Lumavell::Net
