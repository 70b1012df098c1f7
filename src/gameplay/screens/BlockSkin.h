#pragma once
// The eight images of a block skin (Block.h names them): the built-in skin
// "Squre45", drawn in code when it starts, and the player's own skins, read
// from PNG or JPEG files in the folder "Skins/<name>" of the data directory.
// A missing image is the empty placeholder: blocks using it are invisible but
// playable, connectors of that name are not drawn.

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Texture.h"
#include "gameplay/GameplayConfigProto.h"

namespace Lumavell::Levels::Gameplay {

inline constexpr std::string_view BUILTIN_BLOCK_SKIN_NAME = "Squre45";

struct SkinImage {
    std::shared_ptr<Engine::Texture> texture;  // none: the empty placeholder
    // Canvas units per texture pixel at a block width of 100.
    float unitsPerPixel = 1;
    // Repeats vertically along a connector or a long block's body.
    bool stretchable = false;

    Engine::Vec2 Size() const;  // canvas units at a block width of 100
};

struct BlockSkinImages {
    std::string name;
    bool custom = false;
    // In the order of SkinImageNames().
    std::array<SkinImage, 8> images;

    // The image of that name; the placeholder for a name that is no image.
    const SkinImage& Get(std::string_view imageName) const;
    bool Has(std::string_view imageName) const { return Get(imageName).texture != nullptr; }
};

// Image names in the order skins load them, with their custom file names and
// whether they stretch.
struct SkinImageName {
    std::string_view name;
    std::string_view fileName;
    bool stretchable;
};
const std::array<SkinImageName, 8>& SkinImageNames();

// A built-in skin: images from the resources "Blocks/<name>/<image>" when
// there are any, else drawn in code (only "Squre45" is). Throws
// std::runtime_error for a name with neither.
BlockSkinImages MakeBuiltInSkin(std::string_view name);

// A custom skin folder. Missing files leave placeholders; the Short image
// sets the scale of all (100 units wide). A file that exists but does not
// decode throws std::runtime_error naming it.
BlockSkinImages LoadCustomSkin(
    const std::filesystem::path& folder,
    Storage::Protos::Json::V1::GameplayConfigProto::CustomBlockSkinFilterModeEnum filterMode);

// The skin a play uses: the custom folder "Skins/<name>" below the data
// directory, or the built-in skin of that name. A skin that cannot be read
// falls back to the built-in "Squre45"; the reason is logged and added to hints.
BlockSkinImages LoadBlockSkin(bool useCustomSkin, const std::string& skinName,
                              const std::filesystem::path& dataDirectory,
                              Storage::Protos::Json::V1::GameplayConfigProto::CustomBlockSkinFilterModeEnum filterMode,
                              std::vector<std::string>& hints);

}  // namespace Lumavell::Levels::Gameplay
