#pragma once
// The live records the gameplay manager moves each frame and the view draws:
// a block on screen and a connector between two blocks. Images are the view's:
// a record names the image it shows and carries where it is drawn.

#include <cstdint>
#include <string_view>

#include "gameplay/BlockInfo.h"
#include "gameplay/Color.h"

namespace Lumavell::Levels::Gameplay {

// Image names of a block skin; custom skins store them as these files.
namespace SkinNames {
inline constexpr std::string_view BLOCK_SHORT = "Short";
inline constexpr std::string_view BLOCK_SHORT_CONNECT = "ShortConnect";
inline constexpr std::string_view BLOCK_INSTANT = "Instant";
inline constexpr std::string_view BLOCK_INSTANT_INNER = "InstantInner";
inline constexpr std::string_view BLOCK_INSTANT_CONNECT = "InstantConnect";
inline constexpr std::string_view BLOCK_LONG_START = "LongStart";
inline constexpr std::string_view BLOCK_LONG_FILL = "LongFill";
inline constexpr std::string_view BLOCK_LONG_END = "LongEnd";
inline constexpr std::string_view BLOCK_SHORT_FILENAME = "short.png";
inline constexpr std::string_view BLOCK_SHORT_CONNECT_FILENAME = "short-c.png";
inline constexpr std::string_view BLOCK_INSTANT_FILENAME = "instant.png";
inline constexpr std::string_view BLOCK_INSTANT_INNER_FILENAME = "instant-i.png";
inline constexpr std::string_view BLOCK_INSTANT_CONNECT_FILENAME = "instant-c.png";
inline constexpr std::string_view BLOCK_LONG_START_FILENAME = "long-b.png";
inline constexpr std::string_view BLOCK_LONG_FILL_FILENAME = "long-f.png";
inline constexpr std::string_view BLOCK_LONG_END_FILENAME = "long-t.png";
inline constexpr std::string_view CUSTOM_SKIN_ROOT_PATH = "Skins";
inline constexpr std::string_view BUILTIN_SKIN_ROOT_PATH = "Blocks";
}  // namespace SkinNames

// A block or connector the manager has not coloured yet shows red.
inline constexpr Color UNCOLORED{1, 0, 0, 1};

struct Block {
    bool active = false;
    BlockType type = BlockType::SHORT;
    const Note* note = nullptr;
    float end = 0;  // end tick of the note
    std::int32_t batch = 0;
    std::int32_t lane = 0;
    float x = 0;
    std::int32_t index = 0;            // position in the live list
    std::int32_t chartIndex = -1;      // position of its entry in the chart
    std::int32_t prevChartIndex = -1;  // the entry's `prev`: the same virtual finger's previous block
    std::int32_t holdingFingerId = -1;
    float holdingOffset = 0;
    float holdingX = 0;
    std::string_view skinName;  // the head image; long blocks add LongFill and LongEnd
    Color color = UNCOLORED;
    // Where the view draws it this frame: the head image at (posX, posY); a
    // long block's body from posY up to tailY, its tail image at tailY.
    float posX = 0;
    float posY = 0;
    float tailY = 0;
};

struct Connect {
    std::int32_t index = 0;
    std::string_view skinName;
    Color color = UNCOLORED;
    float startX = 0;
    float startTick = 0;
    float endX = 0;
    float endTick = 0;
    // Drawn from (posX, posY), `height` long, turned by `rotation` degrees
    // about the axis out of the screen.
    float posX = 0;
    float posY = 0;
    float height = 0;
    float rotation = 0;
};

}  // namespace Lumavell::Levels::Gameplay
