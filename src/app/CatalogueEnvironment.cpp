/*
 * Builds the hooks through which the song catalogue reaches resources, preferences and
 * translation. No resource or preference is read here, only when its hook is called.
 */
#include "app/CatalogueEnvironment.h"

#include "engine/Resources.h"

namespace Lumavell::Levels {

Storage::CatalogueEnvironment MakeCatalogueEnvironment(
    const std::filesystem::path& dataDirectory, Engine::PreferenceStore& preferences,
    std::function<std::string(const std::string& text, const std::string& ns)> translate) {
    using Storage::ResourceStorage;
    Storage::CatalogueEnvironment env;
    env.dataDirectory = dataDirectory;
    env.readBundle = [] { return Engine::Resources::ReadBytes(ResourceStorage::BUNDLE_RESOURCE); };
    env.readLangOptionList = [] { return Engine::Resources::ReadText(ResourceStorage::LANG_OPTION_LIST_FILE_PATH); };
    // The key is tested first, so a missing one gives nullopt, distinct from a stored empty text.
    env.getPreference = [&preferences](const std::string& key) -> std::optional<std::string> {
        if (!preferences.HasKey(key)) return std::nullopt;
        return preferences.GetString(key);
    };
    env.setPreference = [&preferences](const std::string& key, const std::string& value) {
        preferences.SetString(key, value);
    };
    env.deletePreference = [&preferences](const std::string& key) { preferences.DeleteKey(key); };
    env.translate = std::move(translate);
    // A default: ApplicationServices::Init replaces it when it was given a bundle id.
    env.bundleId = ResourceStorage::BUNDLE_ID;
    return env;
}

}  // namespace Lumavell::Levels
