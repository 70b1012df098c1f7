#pragma once
// The long-lived services of a run, built once in the start order: the
// catalogue bundle unpacked when this build's bundle is not yet installed;
// the settings store and its four records; the local document store; the
// installation's device id and the remembered credentials; the song
// catalogue; the audio configuration. They are saved (settings and
// credentials) when the window loses focus, on every pause notification and
// on quit. Files opened with the game (the command line, a drop on the
// window) are imported here into the catalogue. Beside them stand what the
// settings controls call: the display language by its place in the
// catalogue's language list, the gameplay settings' defaults, screenshots
// and a test error.
//
//   auto& services = app.AddPersistent(std::make_unique<ApplicationServices>(app, scheduler, dataDirectory));
//   services.Init(&audioOutput);    // nullptr: no sound (headless)
//   services.ImportFile("/home/me/song.mid");
//
// The password lives only in the credential store: the desktop keyring, or
// without one sealed under a key in a file only the user can read.
//
// The service connection is made only when asked for (ConnectToService
// before Init; the game does, tests of the other services do not). It
// connects in the background, so start-up never waits for it, and it is
// disposed on quit, after the save.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/AppAudioConfig.h"
#include "app/AppSettingsHost.h"
#include "app/GameScheduler.h"
#include "app/Screenshots.h"
#include "app/ServiceChoice.h"
#include "app/ServiceNotices.h"
#include "app/SettingsKeeper.h"
#include "app/songselect/SongCatalogue.h"
#include "engine/Application.h"
#include "engine/AudioOutput.h"
#include "engine/Behaviour.h"
#include "engine/CredentialStore.h"
#include "engine/PreferenceStore.h"
#include "net/ServiceCalls.h"
#include "net/ServiceConnection.h"
#include "net/TranslationService.h"
#include "net/TrialOutbox.h"
#include "net/webcache/WebCache.h"
#include "storage/LocalDb.h"
#include "storage/ResourceStorage.h"

namespace Lumavell::Levels {

class ApplicationServices final : public Engine::Behaviour, public AppSettingsHost {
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

    // The start order. Its last step opens the audio output (which must
    // outlive this object) and applies the settings just read to it.
    void Init(Engine::AudioOutput* audioOutput = nullptr);
    void Save();
    // Before Init: Init connects to the service the overrides, the
    // environment and the settings choose (ServiceChoice). Options for the
    // connection's timings (tests); the defaults are the service's.
    void ConnectToService(ServiceOverrides overrides, Net::WssTransport::Options timings = {});

    // The output's start-up configuration, and appConfig's audio settings
    // applied to it (also when a settings page changes them); see
    // AppAudioConfig. A refusal's reason is returned (empty when granted).
    void InitAudioConfig() { audio_.InitAudioConfig(); }
    std::string ApplyAppAudioConfig() override { return audio_.ApplyAppAudioConfig(scheduler_.appConfig); }
    const AppAudioConfig& audioConfig() const { return audio_; }

    // The display language as a place in the catalogue's language list: the
    // index of appConfig.displayLang, or -1 when the list lacks it; setting
    // an index the list lacks changes nothing and answers false.
    std::int32_t GetDisplayLanguageIndex() const override;
    bool SetDisplayLanguageByIndex(std::int32_t index) override;
    std::vector<std::string> LanguageOptionNames() const override;

    // The settings page's clean-up actions. The bundle is unpacked again
    // (downloads stay); the translations are forgotten, all but the
    // interface texts shipped with the game, which are entered again.
    void ReloadResourceBundle() override;
    void ClearTranslationCache() override;

    // The gameplay settings of a fresh installation; the other records stay.
    void RestoreDefaultGameplayConfig();

    // Into the data folder: "screenshot.png", or "screenshot-N.png" every
    // second until stopped.
    void TakeScreenshot() { screenshots_.TakeScreenshot(); }
    void StartTakingScreenshots() { screenshots_.StartTakingScreenshots(); }
    void StopTakingScreenshots() { screenshots_.StopTakingScreenshots(); }

    // Diagnostic: logs the error "this is a test error", then throws "this
    // is a test exception".
    [[noreturn]] static void LogTestError();

    void Update(float dt) override { screenshots_.Update(dt); }

    void OnFocus(bool focused) override {
        if (!focused) Save();
    }
    void OnPause(bool) override { Save(); }
    // The outbox stops first (its files wait for the next run), then the
    // connection.
    void OnQuit() override {
        Save();
        if (outbox_) outbox_->Close();
        DisposeConnection();
    }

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
    // Null without a connection.
    Net::NetManager* netManager() { return connection_ ? &connection_->Net() : nullptr; }
    // The plays waiting for the service, in "Outbox" of the data folder; null
    // before Init, or when the folder cannot be made (plays are then not kept).
    Net::TrialOutbox* outbox() { return outbox_.get(); }
    // Null before Init.
    Net::WebCache* webCache() { return webCache_; }
    Net::TranslationService* translations() { return translations_.get(); }
    // The interface texts shipped with the game, in German, French and Japanese.
    static constexpr const char* INTERFACE_TRANSLATIONS = "translations/Interface";

private:
    void ReadIdentity();
    void StartTranslations();
    void SeedInterfaceTranslations();
    void StartConnection();
    void DisposeConnection();

    Engine::Application& app_;
    GameScheduler& scheduler_;
    std::filesystem::path dataDirectory_;
    std::string bundleId_;
    SettingsKeeper settings_;
    std::unique_ptr<Engine::PreferenceStore> preferences_;
    std::unique_ptr<Engine::CredentialStore> credentialStore_;
    Storage::LocalDb localDb_;
    std::unique_ptr<Storage::ResourceStorage> resourceStorage_;
    std::unique_ptr<SongSelect::SongCatalogue> catalogue_;
    Net::WebCache* webCache_ = nullptr;  // owned by the application
    AppAudioConfig audio_{nullptr};
    Screenshots screenshots_;
    std::unique_ptr<Net::TrialOutbox> outbox_;
    std::unique_ptr<Net::TranslationService> translations_;
    int dropSubscription_ = -1;
    bool initialised_ = false;
    std::optional<ServiceOverrides> serviceOverrides_;
    Net::WssTransport::Options serviceTimings_;
    std::unique_ptr<Net::ServiceConnection> connection_;
    std::unique_ptr<Net::ServiceCalls> calls_;  // over connection_, so it goes first
    std::unique_ptr<ServiceNotices> notices_;
};

}  // namespace Lumavell::Levels
