#pragma once
// The SoundFont bank the gameplay level plays with. The resource name is the
// one the game asks for; the bank that serves it ships outside the repository
// (any General MIDI bank does), so a name without a file in the resource
// folder falls back to the system's bank.

#include <filesystem>
#include <memory>
#include <string_view>

#include "synth/Sf2File.h"

namespace Lumavell::Levels::Gameplay {

inline constexpr std::string_view GAMEPLAY_SOUNDFONT_RESOURCE = "sf2/GeneralUser GS v1.471";

// The file serving a SoundFont resource: the resource folder's own file when
// there is one, else $LUMAVELL_TIMGM6MB_SF2, else the Debian TimGM6mb bank.
// Throws std::runtime_error naming the resource when none exists.
std::filesystem::path FindSoundFont(std::string_view resourceName);

// Reads the bank once per file and shares it between levels (a bank takes a
// moment to read and does not change while the game runs).
std::shared_ptr<const Dozud::V3::Sf2File> LoadSoundFont(std::string_view resourceName);

}  // namespace Lumavell::Levels::Gameplay
