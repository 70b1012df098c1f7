/*
 * Resolves a SoundFont name to a file and keeps each loaded bank in a map for the rest of the run.
 */
#include "gameplay/screens/SoundFontResource.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>

#include "engine/Resources.h"

namespace Lumavell::Levels::Gameplay {

namespace fs = std::filesystem;

fs::path FindSoundFont(std::string_view resourceName) {
    if (fs::path own = Engine::Resources::Find(resourceName); !own.empty()) return own;
    // With an error code, a failed check counts as no file and the search goes on instead of
    // throwing.
    std::error_code ec;
    if (const char* env = std::getenv("LUMAVELL_TIMGM6MB_SF2"); env != nullptr && *env != '\0') {
        if (fs::is_regular_file(env, ec)) return env;
    }
    const fs::path system = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    if (fs::is_regular_file(system, ec)) return system;
    throw std::runtime_error("SoundFont resource '" + std::string(resourceName) +
                             "' not found: no file in the resource folder and no " + system.string());
}

std::shared_ptr<const Dozud::V3::Sf2File> LoadSoundFont(std::string_view resourceName) {
    static std::mutex mutex;
    static std::map<fs::path, std::shared_ptr<const Dozud::V3::Sf2File>> loaded;
    const fs::path path = FindSoundFont(resourceName);
    // Held while reading, so two threads asking for the same bank load it once.
    std::lock_guard lock(mutex);
    auto& slot = loaded[path];
    // If Load throws, the slot stays empty and the next call tries again.
    if (!slot) slot = std::make_shared<const Dozud::V3::Sf2File>(Dozud::V3::Sf2File::Load(path));
    return slot;
}

}  // namespace Lumavell::Levels::Gameplay
