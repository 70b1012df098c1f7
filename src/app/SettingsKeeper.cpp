#include "app/SettingsKeeper.h"

#include <thread>

#include "app/ErrorHintController.h"
#include "app/SettingsChecks.h"
#include "toolkit/Log.h"

namespace Lumavell {

using namespace Storage::Protos::Json::V1;

SettingsKeeper::SettingsKeeper(const std::filesystem::path& dataDirectory, Levels::GameScheduler& gameScheduler)
    : store_(dataDirectory), scheduler_(gameScheduler) {}

void SettingsKeeper::Load() {
    // The store logs a damaged file or record as an error while no level (and
    // so no banner) exists yet: the player is told on the first screen.
    // The banner has room for one line: the file is named without its folder.
    std::vector<std::string> problems;
    const std::thread::id mainThread = std::this_thread::get_id();
    const std::string folder = (store_.Path().parent_path() / "").string();
    const int subscription = Systemf::Log::Subscribe([&problems, &folder, mainThread](const Systemf::LogEntry& entry) {
        if (entry.level != Systemf::LogLevel::Error || std::this_thread::get_id() != mainThread) return;
        std::string line = entry.text.substr(0, entry.text.find('\n'));
        for (std::size_t at = line.find(folder); !folder.empty() && at != std::string::npos;
             at = line.find(folder, at)) {
            line.erase(at, folder.size());
        }
        problems.push_back(std::move(line));
    });
    store_.Load();
    scheduler_.uiState = store_.Load<UiStateProto>(UI_STATE_KEY);
    scheduler_.midiSynthConfigs = store_.Load<MidiSynthConfigsProto>(MIDI_SYNTH_CONFIGS_KEY);
    scheduler_.gameplayConfig = store_.Load<GameplayConfigProto>(GAMEPLAY_CONFIG_KEY);
    scheduler_.appConfig = store_.Load<AppConfigProto>(APP_CONFIG_KEY);
    Systemf::Log::Unsubscribe(subscription);

    // Values fall back to their defaults here, so the next save writes those.
    for (std::string& hint : Levels::ValidateSettings(scheduler_)) {
        Systemf::Log::Warning("Settings: " + hint);
        problems.push_back(std::move(hint));
    }
    if (!problems.empty()) Levels::ErrorHintController::HintErrorWhenShown(Levels::SettingsProblemSummary(problems));
}

void SettingsKeeper::Save() {
    try {
        store_.Set(UI_STATE_KEY, scheduler_.uiState);
        store_.Set(MIDI_SYNTH_CONFIGS_KEY, scheduler_.midiSynthConfigs);
        store_.Set(GAMEPLAY_CONFIG_KEY, scheduler_.gameplayConfig);
        store_.Set(APP_CONFIG_KEY, scheduler_.appConfig);
        store_.Flush();
    } catch (const std::exception& e) {
        Systemf::Log::Error(std::string("Settings not saved: ") + e.what());
    }
}

}  // namespace Lumavell
