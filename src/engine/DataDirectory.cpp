#include "engine/DataDirectory.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Lumavell::Engine {

namespace {

std::filesystem::path FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return {};
    std::filesystem::path path(value);
    // XDG says relative values are invalid and must be ignored.
    return path.is_absolute() ? path : std::filesystem::path{};
}

// Our own variable is taken as the user wrote it: a relative folder is one
// inside the current directory, as on any command line.
std::filesystem::path OwnDataDirectory() {
    const char* value = std::getenv("LUMAVELL_DATA_DIR");
    if (value == nullptr || *value == '\0') return {};
    std::error_code ec;
    std::filesystem::path path = std::filesystem::absolute(value, ec);
    if (ec) {
        throw std::runtime_error(std::string("Cannot resolve LUMAVELL_DATA_DIR ") + value +
                                 " against the current directory: " + ec.message());
    }
    return path.lexically_normal();
}

}  // namespace

std::filesystem::path DataDirectory() {
    std::filesystem::path dir = OwnDataDirectory();
    if (dir.empty()) {
        std::filesystem::path base = FromEnvironment("XDG_DATA_HOME");
        if (base.empty()) {
            std::filesystem::path home = FromEnvironment("HOME");
            if (home.empty()) throw std::runtime_error("Cannot find the data directory: HOME is not set");
            base = home / ".local" / "share";
        }
        dir = base / "lumavell";
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) throw std::runtime_error("Cannot create the data directory " + dir.string() + ": " + ec.message());
    return dir;
}

}  // namespace Lumavell::Engine
