/*
 * Gathers the hints of the four per-record checks into one list, and separately shortens a list of
 * problems to one line.
 */
#include "app/SettingsChecks.h"

#include "toolkit/HintText.h"

namespace Lumavell::Levels {

std::vector<std::string> ValidateSettings(GameScheduler& game) {
    std::vector<std::string> hints;
    auto add = [&hints](std::vector<std::string> more) {
        for (std::string& hint : more) hints.push_back(std::move(hint));
    };
    // The order of these calls is the order of the hints.
    add(Storage::Protos::Json::V1::ValidateSettings(game.uiState));
    add(Storage::Protos::Json::V1::ValidateSettings(game.midiSynthConfigs));
    add(Storage::Protos::Json::V1::ValidateSettings(game.gameplayConfig));
    add(Storage::Protos::Json::V1::ValidateSettings(game.appConfig));
    return hints;
}

std::string SettingsProblemSummary(std::span<const std::string> problems) {
    if (problems.empty()) return {};
    // A copy, as the span is read-only: "a", "b" become "Settings: a", "b" before shortening.
    std::vector<std::string> prefixed(problems.begin(), problems.end());
    prefixed.front() = "Settings: " + prefixed.front();
    return Systemf::HintSummary(prefixed);
}

}  // namespace Lumavell::Levels
