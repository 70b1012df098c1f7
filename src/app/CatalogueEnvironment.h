#pragma once
// The song catalogue's view of the platform: the data folder, the bundle and
// language-list resources, the preference store and the interface
// translation.
//
//   Engine::PreferenceStore preferences(dataDirectory / "Preferences");
//   Storage::ResourceStorage catalogue(MakeCatalogueEnvironment(dataDirectory, preferences, nullptr));
//
// The hooks hold the preference store by reference: it must outlive the
// catalogue (both are owned by the application scheduler).

#include <filesystem>
#include <functional>
#include <string>

#include "engine/PreferenceStore.h"
#include "storage/ResourceStorage.h"

namespace Lumavell::Levels {

// translate may be empty (texts stay as written).
Storage::CatalogueEnvironment MakeCatalogueEnvironment(
    const std::filesystem::path& dataDirectory, Engine::PreferenceStore& preferences,
    std::function<std::string(const std::string& text, const std::string& ns)> translate);

}  // namespace Lumavell::Levels
