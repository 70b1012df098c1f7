#pragma once
// What the application settings page asks of the services behind the
// settings: the display language by its place in the language list, the
// audio settings applied to the device, and the two clean-up actions. The
// application's services answer it (ApplicationServices); a test may answer
// with its own.

#include <cstdint>
#include <string>
#include <vector>

namespace Lumavell::Levels {

class AppSettingsHost {
public:
    virtual ~AppSettingsHost() = default;

    // The names of the display languages, in list order.
    virtual std::vector<std::string> LanguageOptionNames() const = 0;
    // -1 when the list lacks the display language.
    virtual std::int32_t GetDisplayLanguageIndex() const = 0;
    // False, and nothing changes, for an index the list lacks.
    virtual bool SetDisplayLanguageByIndex(std::int32_t index) = 0;
    // Applies appConfig's audio settings to the device; returns the device's
    // reason when it refused them (empty when it granted something).
    virtual std::string ApplyAppAudioConfig() = 0;
    // Unpacks the song bundle again and reloads the catalogue.
    virtual void ReloadResourceBundle() = 0;
    // Forgets every remembered translation.
    virtual void ClearTranslationCache() = 0;
};

}  // namespace Lumavell::Levels
