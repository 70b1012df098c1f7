#include "app/SettingsChecks.h"

#include "toolkit/Format.h"
#include "toolkit/HintText.h"

namespace Lumavell::Levels {

std::vector<std::string> ValidateSettings(GameScheduler& game) {
    std::vector<std::string> hints;
    auto add = [&hints](std::vector<std::string> more) {
        for (std::string& hint : more) hints.push_back(std::move(hint));
    };
    add(Storage::Protos::Json::V1::ValidateSettings(game.uiState));
    add(Storage::Protos::Json::V1::ValidateSettings(game.midiSynthConfigs));
    add(Storage::Protos::Json::V1::ValidateSettings(game.gameplayConfig));
    add(Storage::Protos::Json::V1::ValidateSettings(game.appConfig));
    return hints;
}

std::string SettingsProblemSummary(std::span<const std::string> problems) {
    if (problems.empty()) return {};
    // The count must survive the banner's bound, so the first problem is cut first.
    std::string summary = "Settings: " + Systemf::BoundHintText(problems.front(), 150);
    if (problems.size() > 1) summary += Systemf::Format(" (and {0} more in the log)", problems.size() - 1);
    return summary;
}

}  // namespace Lumavell::Levels
