#pragma once
// The application's resource folder: `resources/` next to the program when
// installed, else the source tree's (LUMAVELL_SOURCE_DIR in the environment or
// the build's own). LUMAVELL_RESOURCES overrides both. Resources are named by
// their path inside the folder, with or without the file extension:
// "sf2/GeneralUser GS v1.471" finds "sf2/GeneralUser GS v1.471.sf2".

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Lumavell::Engine {

class Texture;

class Resources {
public:
    static std::filesystem::path Folder();
    // Points the lookups at another folder (tests); an empty path restores the default.
    static void SetFolder(std::filesystem::path folder);

    // The file for `name`, or an empty path when there is none. A name that
    // leaves the folder ("..", an absolute path) finds nothing.
    static std::filesystem::path Find(std::string_view name);
    static bool Exists(std::string_view name) { return !Find(name).empty(); }
    // Throw std::runtime_error naming the resource when it is missing or unreadable.
    static std::vector<std::uint8_t> ReadBytes(std::string_view name);
    static std::string ReadText(std::string_view name);
    static std::shared_ptr<Texture> LoadTexture(std::string_view name);
};

}  // namespace Lumavell::Engine
