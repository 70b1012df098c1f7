/*
 * Paints the built-in skin's images into memory pixel by pixel, all in white, with shape carried
 * by alpha alone. MakeBuiltinSkin fills the map with diamonds for the block heads and repeating
 * bands for the long fill and the connecting lines, varying only size, rim width and opacity.
 */
#include "gameplay/BuiltinSkin.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gameplay/Block.h"

namespace Lumavell::Levels::Gameplay {

namespace {

using Engine::Color32;
using Engine::Texture;

// A diamond of the given size with a bright rim and a softer inside;
// `inner` leaves a hole (an instant block's inner image).
std::shared_ptr<Texture> Diamond(int size, float rim, float fillAlpha, bool hollow) {
    // Starts fully clear but still white, so the corners the loop skips stay invisible and
    // bilinear blending at the rim mixes in no dark colour.
    auto texture = std::make_shared<Texture>(size, size, Color32{255, 255, 255, 0});
    const float half = static_cast<float>(size) / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Sum of horizontal and vertical distance from the centre, measured at the pixel's
            // middle: 0 at the centre, 1 on the diamond's outline.
            const float d = (std::fabs(static_cast<float>(x) + 0.5f - half) + std::fabs(static_cast<float>(y) + 0.5f - half)) / half;
            if (d > 1) continue;
            float alpha = d > 1 - rim ? 1.0f : fillAlpha;
            if (hollow && d < 0.45f) alpha = 0;
            // A soft edge of one pixel.
            const float edge = std::clamp((1 - d) * half, 0.0f, 1.0f);
            // For a 0.55 fill away from the outline this gives 255 * 0.55 = 140.25, cut to 140.
            texture->SetPixel(x, y, {255, 255, 255, static_cast<std::uint8_t>(255 * alpha * edge)});
        }
    }
    texture->filterMode = Engine::FilterMode::Bilinear;
    return texture;
}

// A vertical band, brighter at its edges; repeats along its height.
std::shared_ptr<Texture> Band(int width, std::uint8_t alpha) {
    auto texture = std::make_shared<Texture>(width, 4, Color32{255, 255, 255, alpha});
    for (int y = 0; y < 4; ++y) {
        texture->SetPixel(0, y, {255, 255, 255, 255});
        texture->SetPixel(width - 1, y, {255, 255, 255, 255});
    }
    // The rows are identical, so the repeated band shows no seam.
    texture->wrapMode = Engine::WrapMode::Repeat;
    return texture;
}

}  // namespace

BlockSkin MakeBuiltinSkin() {
    BlockSkin skin;
    skin.images[std::string(SkinNames::BLOCK_SHORT)] = Diamond(64, 0.18f, 0.55f, false);
    skin.images[std::string(SkinNames::BLOCK_INSTANT)] = Diamond(64, 0.3f, 0.25f, false);
    skin.images[std::string(SkinNames::BLOCK_INSTANT_INNER)] = Diamond(64, 0.3f, 0.25f, true);
    skin.images[std::string(SkinNames::BLOCK_LONG_START)] = Diamond(64, 0.18f, 0.8f, false);
    skin.images[std::string(SkinNames::BLOCK_LONG_END)] = Diamond(64, 0.25f, 0.3f, false);
    skin.images[std::string(SkinNames::BLOCK_LONG_FILL)] = Band(16, 110);
    skin.images[std::string(SkinNames::BLOCK_SHORT_CONNECT)] = Band(4, 200);
    skin.images[std::string(SkinNames::BLOCK_INSTANT_CONNECT)] = Band(4, 200);
    return skin;
}

}  // namespace Lumavell::Levels::Gameplay
