/*
 * Builds the set of block images from a player's folder, from bundled resources or by drawing them
 * in code. LoadBlockSkin is the way in that does not fail on a bad skin: it picks the custom or
 * built-in loader, and an exception from either becomes a log line, a hint and the drawn skin.
 * Every loader fills the images array by walking SkinImageNames, and Get searches the same table,
 * so an image's place in the table is its place in the array. One scale is shared by all images of
 * a skin, which keeps their relative sizes.
 */
#include "gameplay/screens/BlockSkin.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/Resources.h"
#include "gameplay/Block.h"
#include "gameplay/screens/ScreenText.h"
#include "toolkit/FileRead.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Gameplay {

namespace fs = std::filesystem;
using Engine::Color32;
using Engine::Texture;
using FilterModeEnum = Storage::Protos::Json::V1::GameplayConfigProto::CustomBlockSkinFilterModeEnum;

// An image that was not loaded measures zero. At 100/128 units per pixel, a 128 pixel texture
// measures 100 units.
Engine::Vec2 SkinImage::Size() const {
    if (!texture) return {0, 0};
    return {texture->Width() * unitsPerPixel, texture->Height() * unitsPerPixel};
}

// The order matters twice: the row number is the index into a skin's images, and the loaders take
// the scale from the first image they find. Short leads so that it sets the scale; without it, the
// next image present becomes 100 units wide. The flag marks images that are tiled along their
// length, and makes the loaders choose Repeat wrapping.
const std::array<SkinImageName, 8>& SkinImageNames() {
    using namespace SkinNames;
    static const std::array<SkinImageName, 8> names{{
        {BLOCK_SHORT, BLOCK_SHORT_FILENAME, false},
        {BLOCK_SHORT_CONNECT, BLOCK_SHORT_CONNECT_FILENAME, true},
        {BLOCK_INSTANT, BLOCK_INSTANT_FILENAME, false},
        {BLOCK_INSTANT_INNER, BLOCK_INSTANT_INNER_FILENAME, false},
        {BLOCK_INSTANT_CONNECT, BLOCK_INSTANT_CONNECT_FILENAME, true},
        {BLOCK_LONG_START, BLOCK_LONG_START_FILENAME, false},
        {BLOCK_LONG_FILL, BLOCK_LONG_FILL_FILENAME, true},
        {BLOCK_LONG_END, BLOCK_LONG_END_FILENAME, false},
    }};
    return names;
}

const SkinImage& BlockSkinImages::Get(std::string_view imageName) const {
    // Static, so the reference returned for an unknown name stays valid after the call.
    static const SkinImage placeholder;
    const auto& names = SkinImageNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].name == imageName) return images[i];
    }
    return placeholder;
}

namespace {

// The drawn skin: grey levels and alpha only, so the block colour tints it.
// 128 pixels make a block 100 units wide.
constexpr float DRAWN_UNITS_PER_PIXEL = 100.0f / 128.0f;

// A square turned by 45 degrees filling a size x size texture: a bright rim,
// a dimmer body and a bright core; `hollow` leaves the body clear.
std::shared_ptr<Texture> DrawDiamond(int size, float rim, bool hollow) {
    auto texture = std::make_shared<Texture>(size, size);
    const float centre = size * 0.5f;
    const float radius = centre - 1.0f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Measured from the pixel's middle, hence the half: with an even size the four central
            // pixels lie 0.5 from the centre on both axes.
            const float px = x + 0.5f - centre, py = y + 0.5f - centre;
            // Distance inside the edge, in pixels across the edge.
            const float inside = (radius - (std::fabs(px) + std::fabs(py))) * 0.70710678f;
            // Fades the edge over one pixel: a pixel centre right on the edge gets half coverage,
            // one half a pixel further in gets all of it.
            const float coverage = std::clamp(inside + 0.5f, 0.0f, 1.0f);
            if (coverage <= 0) continue;
            float grey = 1, alpha = coverage;
            if (inside > rim) {
                // For size 128 the radius is 63 and the core starts about 20 pixels inside the
                // edge, while the centre lies about 44 inside.
                const float core = radius * 0.70710678f * 0.45f;
                if (hollow) {
                    // Full alpha up to half a pixel past the rim, then a one pixel fade down to a
                    // tenth, so the hollow body keeps a faint tint.
                    alpha *= std::clamp(rim + 1.5f - inside, 0.0f, 1.0f) * 0.9f + 0.1f;
                } else if (inside > core) {
                    grey = 1.0f;  // bright core
                } else {
                    // Brightens from 0.62 at the rim to 0.82 at the core. The divisor is held at 1
                    // or more in case the rim reaches the core.
                    grey = 0.62f + 0.2f * (inside - rim) / std::max(core - rim, 1.0f);
                    alpha *= 0.92f;
                }
            }
            texture->SetPixel(
                x, y, {Uif::ColorByte(grey), Uif::ColorByte(grey), Uif::ColorByte(grey), Uif::ColorByte(alpha)});
        }
    }
    texture->name = "Squre45 diamond";
    return texture;
}

// A vertical bar that repeats along its length: solid middle, soft sides.
std::shared_ptr<Texture> DrawBar(int width, int height, float bodyAlpha, float edgeWidth) {
    auto texture = std::make_shared<Texture>(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Distance from the pixel's middle to the nearer side, so it is never below 0.5, and
            // an edge width of 0 draws no bright edge at all.
            const float fromEdge = std::min(x + 0.5f, width - x - 0.5f);
            float alpha = bodyAlpha;
            float grey = 0.85f;
            if (fromEdge < edgeWidth) {
                alpha = 1.0f;
                grey = 1.0f;
            }
            // Only the outermost column on each side is below 1: at 0.5 it gets half its alpha,
            // which softens the side.
            if (fromEdge < 1.0f) alpha *= fromEdge;
            texture->SetPixel(
                x, y, {Uif::ColorByte(grey), Uif::ColorByte(grey), Uif::ColorByte(grey), Uif::ColorByte(alpha)});
        }
    }
    texture->wrapMode = Engine::WrapMode::Repeat;
    texture->name = "Squre45 bar";
    return texture;
}

BlockSkinImages DrawSqure45() {
    using namespace SkinNames;
    BlockSkinImages skin;
    skin.name = std::string(BUILTIN_BLOCK_SKIN_NAME);
    // Files a texture under its table row, taking the stretch flag from there. Names must be
    // unique in the table, as the texture is moved out on the first match.
    auto set = [&](std::string_view name, std::shared_ptr<Texture> texture) {
        const auto& names = SkinImageNames();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i].name != name) continue;
            skin.images[i] = {std::move(texture), DRAWN_UNITS_PER_PIXEL, names[i].stretchable};
        }
    };
    set(BLOCK_SHORT, DrawDiamond(128, 7, false));
    set(BLOCK_INSTANT, DrawDiamond(80, 6, false));
    set(BLOCK_INSTANT_INNER, DrawDiamond(80, 7, true));
    set(BLOCK_LONG_START, DrawDiamond(128, 9, false));
    set(BLOCK_LONG_END, DrawDiamond(64, 6, false));
    set(BLOCK_LONG_FILL, DrawBar(72, 16, 0.45f, 5));
    set(BLOCK_INSTANT_CONNECT, DrawBar(12, 16, 0.9f, 0));
    set(BLOCK_SHORT_CONNECT, DrawBar(8, 16, 0.7f, 0));
    return skin;
}

std::shared_ptr<Texture> LoadTextureFile(const fs::path& path) {
    const std::vector<std::uint8_t> bytes = Systemf::ReadFileBytes(path);
    return Texture::Decode(bytes, path.string());
}

}  // namespace

BlockSkinImages MakeBuiltInSkin(std::string_view name) {
    const std::string folder = std::string(SkinNames::BUILTIN_SKIN_ROOT_PATH) + "/" + std::string(name);
    BlockSkinImages skin;
    skin.name = std::string(name);
    bool any = false;
    // Negative means not known yet. The first image found sets it: a width of 200 pixels gives 0.5
    // units per pixel, and an image 100 pixels wide in the same skin then measures 50 units.
    float unitsPerPixel = -1;
    const auto& names = SkinImageNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const fs::path path = Engine::Resources::Find(folder + "/" + std::string(names[i].name));
        if (path.empty()) continue;
        auto texture = LoadTextureFile(path);
        if (unitsPerPixel < 0) unitsPerPixel = 100.0f / static_cast<float>(texture->Width());
        if (names[i].stretchable) texture->wrapMode = Engine::WrapMode::Repeat;
        skin.images[i] = {std::move(texture), unitsPerPixel, names[i].stretchable};
        any = true;
    }
    // One image is enough for the skin to count as existing; the others stay empty. With none,
    // only the default name can still be drawn in code.
    if (any) return skin;
    if (name == BUILTIN_BLOCK_SKIN_NAME) return DrawSqure45();
    throw std::runtime_error("Built-in block skin '" + std::string(name) + "' does not exist");
}

BlockSkinImages LoadCustomSkin(const fs::path& folder, FilterModeEnum filterMode) {
    std::error_code ec;
    // With an error code the check reports a failed lookup as false instead of throwing, so an
    // unreadable path ends in the message below.
    if (!fs::is_directory(folder, ec)) {
        throw std::runtime_error("Block skin folder " + folder.string() + " does not exist");
    }
    BlockSkinImages skin;
    skin.name = folder.filename().string();
    skin.custom = true;
    // The Short image fixes the scale: it is 100 units wide before block scaling.
    float unitsPerPixel = -1;
    const auto& names = SkinImageNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        const fs::path path = folder / std::string(names[i].fileName);
        // A skin may leave images out: their slots keep an empty image of size zero.
        if (!fs::is_regular_file(path, ec)) continue;
        auto texture = LoadTextureFile(path);
        if (unitsPerPixel < 0) unitsPerPixel = 100.0f / static_cast<float>(texture->Width());
        texture->filterMode = filterMode == FilterModeEnum::BILINEAR ? Engine::FilterMode::Bilinear
                                                                     : Engine::FilterMode::Point;
        // Tiled images must repeat along their length; the others are mirrored at their borders.
        texture->wrapMode = names[i].stretchable ? Engine::WrapMode::Repeat : Engine::WrapMode::Mirror;
        skin.images[i] = {std::move(texture), unitsPerPixel, names[i].stretchable};
    }
    return skin;
}

BlockSkinImages LoadBlockSkin(bool useCustomSkin, const std::string& skinName, const fs::path& dataDirectory,
                              FilterModeEnum filterMode, std::vector<std::string>& hints) {
    try {
        if (useCustomSkin) {
            // The name comes from the settings: it must stay a folder inside "Skins".
            const fs::path relative = fs::path(skinName).lexically_normal();
            // Normalising first folds "a/../b" into "b", so a ".." that is left really climbs out,
            // as in "../x". Absolute paths and drive names are refused because joining them with
            // `/` could replace the data directory instead of extending it.
            if (skinName.empty() || relative.is_absolute() || relative.has_root_name() ||
                std::any_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; })) {
                throw std::runtime_error("Block skin name '" + skinName + "' is not a folder name");
            }
            return LoadCustomSkin(dataDirectory / std::string(SkinNames::CUSTOM_SKIN_ROOT_PATH) / relative, filterMode);
        }
        return MakeBuiltInSkin(skinName);
    } catch (const std::exception& e) {
        Systemf::Log::Warning(std::string("Block skin not loaded, using the built-in skin: ") + e.what());
        hints.push_back(PlainScreenText("Block skin not loaded, using the built-in skin:") + " " + e.what());
        // Drawn directly rather than through MakeBuiltInSkin, which would read image files again
        // and could throw from inside this handler.
        return DrawSqure45();
    }
}

}  // namespace Lumavell::Levels::Gameplay
