#pragma once
// The built-in block skin "Squre45": squares turned by 45 degrees, drawn in
// white so the block colours tint them. Made here, not loaded, so the game
// plays without any asset files.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Texture.h"

namespace Lumavell::Levels::Gameplay {

inline constexpr std::string_view BUILTIN_SKIN_NAME = "Squre45";

// The images of a skin by image name (Short, Instant, LongFill, ...). The
// level owns its skin, so the textures go with the level's renderer.
struct BlockSkin {
    std::map<std::string, std::shared_ptr<Engine::Texture>, std::less<>> images;
    // Null for a name the skin does not have.
    std::shared_ptr<Engine::Texture> Get(std::string_view imageName) const {
        auto found = images.find(imageName);
        return found == images.end() ? nullptr : found->second;
    }
};

BlockSkin MakeBuiltinSkin();

}  // namespace Lumavell::Levels::Gameplay
