/*
 * Maps resource names to files under one folder and reads them as bytes, text or textures. Loads
 * go through Find, which returns an empty path for a name it rejects or cannot match; ReadBytes
 * turns that into an exception, which ReadText and LoadTexture let through. A folder given to
 * SetFolder wins while it is not empty, otherwise the default is used.
 */
#include "engine/Resources.h"

#include <SDL.h>

#include <cstdlib>
#include <stdexcept>

#include "engine/Texture.h"
#include "toolkit/FileRead.h"

#ifndef LUMAVELL_BUILD_SOURCE_DIR
#define LUMAVELL_BUILD_SOURCE_DIR ""
#endif

namespace Lumavell::Engine {

namespace fs = std::filesystem;

namespace {

fs::path& Override() {
    static fs::path folder;
    return folder;
}

// The folder beside the program must exist to be chosen; the other candidates are returned
// unchecked, and an empty environment variable counts as unset.
fs::path DefaultFolder() {
    if (const char* env = std::getenv("LUMAVELL_RESOURCES"); env && *env) return env;
    if (char* base = SDL_GetBasePath()) {
        fs::path next = fs::path(base) / "resources";
        SDL_free(base);
        if (fs::is_directory(next)) return next;
    }
    if (const char* env = std::getenv("LUMAVELL_SOURCE_DIR"); env && *env) return fs::path(env) / "resources";
    return fs::path(LUMAVELL_BUILD_SOURCE_DIR) / "resources";
}

}  // namespace

fs::path Resources::Folder() {
    if (!Override().empty()) return Override();
    // Worked out at the first call without an override, so later changes to the environment are
    // not seen.
    static fs::path folder = DefaultFolder();
    return folder;
}

void Resources::SetFolder(fs::path folder) { Override() = std::move(folder); }

fs::path Resources::Find(std::string_view name) {
    fs::path relative = fs::path(std::string(name)).lexically_normal();
    if (name.empty() || relative.is_absolute() || relative.has_root_name()) return {};
    // Inner steps are already folded, so "a/../b" passes as "b"; a ".." still present here leads
    // out of the folder.
    for (auto& part : relative)
        if (part == "..") return {};
    fs::path root = Folder();
    std::error_code ec;
    fs::path exact = root / relative;
    if (fs::is_regular_file(exact, ec)) return exact;
    // Without an extension: the first file (in name order) whose stem matches.
    fs::path dir = exact.parent_path();
    if (!fs::is_directory(dir, ec)) return {};
    fs::path best;
    for (auto& entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().stem() != exact.filename()) continue;
        // Directory order is unspecified, so the smallest name is kept: of "a.png" and "a.jpg" the
        // second wins.
        if (best.empty() || entry.path().filename() < best.filename()) best = entry.path();
    }
    return best;
}

std::vector<std::uint8_t> Resources::ReadBytes(std::string_view name) {
    fs::path path = Find(name);
    if (path.empty())
        throw std::runtime_error("resource '" + std::string(name) + "' not found in " + Folder().string());
    return Systemf::ReadFileBytes(path);
}

std::string Resources::ReadText(std::string_view name) {
    auto bytes = ReadBytes(name);
    return std::string(bytes.begin(), bytes.end());
}

std::shared_ptr<Texture> Resources::LoadTexture(std::string_view name) {
    auto bytes = ReadBytes(name);
    auto texture = Texture::Decode(bytes, name);
    texture->name = std::string(name);
    return texture;
}

}  // namespace Lumavell::Engine
