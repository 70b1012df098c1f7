#pragma once
// Loads the four settings records from the settings store into the
// application state at start, and writes them back (atomically) whenever the
// window loses focus, the application is sent away, and on quit.

#include <filesystem>

#include "app/GameScheduler.h"
#include "engine/Behaviour.h"
#include "storage/JsonStorage.h"

namespace Lumavell {

class SettingsKeeper final : public Engine::Behaviour {
public:
    static constexpr const char* UI_STATE_KEY = "V1_UI_STATE";
    static constexpr const char* MIDI_SYNTH_CONFIGS_KEY = "V1_MIDI_SYNTH_CONFIGS";
    static constexpr const char* GAMEPLAY_CONFIG_KEY = "V1_GAMEPLAY_CONFIG";
    static constexpr const char* APP_CONFIG_KEY = "V1_APP_CONFIG";

    SettingsKeeper(const std::filesystem::path& dataDirectory, Levels::GameScheduler& scheduler);

    // Reads the store into the scheduler's records and puts every value that
    // cannot be used back to its default. What was damaged or replaced shows
    // in the error banner of the first level (ErrorHintController).
    void Load();
    // Writes the records; a failure is logged and the previous file stays.
    void Save();

    void OnFocus(bool focused) override {
        if (!focused) Save();
    }
    void OnPause(bool paused) override {
        if (paused) Save();
    }
    void OnQuit() override { Save(); }

private:
    Storage::JsonStorage store_;
    Levels::GameScheduler& scheduler_;
};

}  // namespace Lumavell
