#pragma once
// Authoring tools for built-in skins, not used during play: they build block
// template objects from pictures, to be looked at and saved as a skin's images.
//
// GameplayBlockBuilder makes the three templates of a skin, "InstantBlock",
// "ShortBlock" and "LongBlock", side by side on the judge line, each child
// image sized by its BlockSizingType. GameplayBrisoraBlockBuilder makes one
// object per picture of a sheet whose names carry the image name after three
// prefix pieces ("pack-set-v1-long-start" -> "LongStart").

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Graphic.h"
#include "engine/Math.h"
#include "engine/Node.h"
#include "engine/Texture.h"

namespace Lumavell::Levels::Gameplay {

// How a child image takes its picture (the names are the stored ones, spelled so).
enum class BlockSizingType : std::int32_t {
    FIXED = 0,                    // the picture's size, centred at its anchor
    STRECHED_PRESERVE_WIDTH = 1,  // the picture's width, the block's full height
    STRECHED_PRESERVE_RATIO = 2,  // the block's width, the picture's proportions
    SLICED_PRESERVE_HEIGHT = 3,   // nine-sliced: the picture's height, the block's full width
    TILED_PRESERVE_WIDTH = 4,     // tiled: the picture's width, the block's full height
};

struct BlockPicture {
    std::shared_ptr<Engine::Texture> texture;  // none: a plain rectangle of no native size
    BlockSizingType sizing = BlockSizingType::FIXED;
    Engine::Border border;  // for SLICED_PRESERVE_HEIGHT, in texture pixels
};

struct GameplayBlockBuilder {
    static constexpr std::string_view INSTANT_BLOCK_NAME = "InstantBlock";
    static constexpr std::string_view SHORT_BLOCK_NAME = "ShortBlock";
    static constexpr std::string_view LONG_BLOCK_NAME = "LongBlock";
    static constexpr std::string_view CHILD_IMAGE_NAME = "Image";
    static constexpr std::string_view CHILD_IMAGE_BOTTOM_NAME = "Bottom";
    static constexpr std::string_view CHILD_IMAGE_TOP_NAME = "Top";
    static constexpr std::string_view CHILD_IMAGE_FILL_NAME = "Fill";

    BlockPicture instantBlock, shortBlock, longBlockBottom, longBlockFill;
    BlockPicture longBlockTop;  // optional: no texture, no "Top"
    // The tint every image is drawn with: this engine's materials are colours.
    Engine::Color material = Engine::Color::White();
    float judgeLineHeight = 80;
    float blockWidth = 100;
    float longBlockHeight = 200;

    // Builds the three templates as children of `builder` and returns them in
    // the order instant, short, long. Throws std::invalid_argument for a
    // sizing type outside the five.
    std::vector<Engine::Node*> BuildBlocks(Engine::Node& builder) const;
};

// One picture of a sheet: its name and its pivot in texture pixels from the
// bottom-left corner.
struct SheetPicture {
    std::string name;
    std::shared_ptr<Engine::Texture> texture;
    Engine::Vec2 pivot{};
};

struct GameplayBrisoraBlockBuilder {
    std::vector<SheetPicture> sprites;
    Engine::Color material = Engine::Color::White();
    Engine::Vec2 scale{1, 1};

    // The object name a picture name gives: split at '-', each piece with its
    // first letter upper-cased, the first three dropped, the rest joined.
    // Throws std::invalid_argument when nothing is left.
    static std::string ObjectName(std::string_view pictureName);

    // One child of `builder` per picture, named by ObjectName, coloured red
    // keeping the image's alpha, with a child "Image" at the picture's native size.
    std::vector<Engine::Node*> BuildSprites(Engine::Node& builder) const;
    // The images of BuildSprites' objects again at native size times `scale`,
    // pivoted at the picture's pivot over its size (logged). Objects that are
    // gone are skipped.
    void UpdateSprites(Engine::Node& builder) const;
};

}  // namespace Lumavell::Levels::Gameplay
