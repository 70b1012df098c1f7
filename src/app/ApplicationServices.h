#pragma once
// The long-lived services of a run, built once in the start order: the
// catalogue bundle unpacked when this build's bundle is not yet installed;
// the settings store and its four records; the local document store; the
// installation's device id and the remembered credentials; the song
// catalogue; the audio configuration. They are saved (settings and
// credentials) when the window loses focus, on every pause notification and
// on quit. Files opened with the game (the command line, a drop on the
// window) are imported here into the catalogue.
//
//   auto& services = app.AddPersistent(std::make_unique<ApplicationServices>(app, scheduler, dataDirectory));
//   services.Init(applyAudio);
//   services.ImportFile("/home/me/song.mid");
//
// The password lives only in the desktop keyring (CredentialStore); without
// one it is not remembered.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/GameScheduler.h"
#include "app/SettingsKeeper.h"
#include "app/songselect/SongCatalogue.h"
#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/PreferenceStore.h"
#include "storage/LocalDb.h"
#include "storage/ResourceStorage.h"

namespace Lumavell::Levels {

class ApplicationServices final : public Engine::Behaviour {
public:
    static constexpr const char* DEVICE_ID_KEY = "TEMP_DEVICE_ID";
    static constexpr const char* USERNAME_KEY = "TEMP_USERNAME";
    static constexpr const char* PASSWORD_KEY = "TEMP_PASSWORD";
    static constexpr const char* PREFERENCES_FILE = "Preferences";

    // bundleId empty: the bundle this program was built with.
    ApplicationServices(Engine::Application& app, GameScheduler& scheduler, std::filesystem::path dataDirectory,
                        std::string bundleId = {});
    ~ApplicationServices() override;
    ApplicationServices(const ApplicationServices&) = delete;
    ApplicationServices& operator=(const ApplicationServices&) = delete;

    // The start order; `applyAudioConfig` is its last step (the program
    // opens the audio output with the settings just read).
    void Init(const std::function<void()>& applyAudioConfig = {});
    void Save();

    void OnFocus(bool focused) override {
        if (!focused) Save();
    }
    void OnPause(bool) override { Save(); }
    void OnQuit() override { Save(); }

    // Imports a MIDI file of the player's own: stored in the data folder,
    // listed under "Local Midis", announced through onMidiImportedEvent and
    // a success banner. A refused or unreadable file gets an error banner
    // saying why. Returns the stored copy's path (its arrangement's id), or
    // nothing when the file was refused.
    std::optional<std::filesystem::path> ImportFile(const std::filesystem::path& source);
    std::optional<std::filesystem::path> ImportFile(std::string_view fileName, std::span<const std::byte> bytes);

    Storage::ResourceStorage& resourceStorage() { return *resourceStorage_; }
    SongSelect::SongCatalogue& catalogue() { return *catalogue_; }
    Engine::PreferenceStore& preferences() { return *preferences_; }
    Storage::LocalDb& localDb() { return localDb_; }
    SettingsKeeper& settings() { return settings_; }

private:
    void ReadIdentity();

    Engine::Application& app_;
    GameScheduler& scheduler_;
    std::filesystem::path dataDirectory_;
    std::string bundleId_;
    SettingsKeeper settings_;
    std::unique_ptr<Engine::PreferenceStore> preferences_;
    Storage::LocalDb localDb_;
    std::unique_ptr<Storage::ResourceStorage> resourceStorage_;
    std::unique_ptr<SongSelect::SongCatalogue> catalogue_;
    int dropSubscription_ = -1;
    bool initialised_ = false;
};

}  // namespace Lumavell::Levels
