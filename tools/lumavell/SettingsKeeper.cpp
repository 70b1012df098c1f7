/*
 * Moves four groups of settings between the store and the scheduler, which holds the live values.
 * Load and Save use the same four keys, so a new group needs a line in both.
 */
#include "SettingsKeeper.h"

#include "toolkit/Log.h"

namespace Lumavell {

using namespace Storage::Protos::Json::V1;

SettingsKeeper::SettingsKeeper(const std::filesystem::path& dataDirectory, Levels::GameScheduler& gameScheduler)
    : store(dataDirectory), scheduler(gameScheduler) {}

void SettingsKeeper::Load() {
    store.Load();
    scheduler.uiState = store.Load<UiStateProto>(UI_STATE_KEY);
    scheduler.midiSynthConfigs = store.Load<MidiSynthConfigsProto>(MIDI_SYNTH_CONFIGS_KEY);
    scheduler.gameplayConfig = store.Load<GameplayConfigProto>(GAMEPLAY_CONFIG_KEY);
    scheduler.appConfig = store.Load<AppConfigProto>(APP_CONFIG_KEY);
}

void SettingsKeeper::Save() {
    // A failure is logged and not passed on, so the caller does not learn of it. A Set that throws
    // also skips the remaining ones and the Flush.
    try {
        store.Set(UI_STATE_KEY, scheduler.uiState);
        store.Set(MIDI_SYNTH_CONFIGS_KEY, scheduler.midiSynthConfigs);
        store.Set(GAMEPLAY_CONFIG_KEY, scheduler.gameplayConfig);
        store.Set(APP_CONFIG_KEY, scheduler.appConfig);
        store.Flush();
    } catch (const std::exception& e) {
        Systemf::Log::Error(std::string("Settings not saved: ") + e.what());
    }
}

}  // namespace Lumavell
