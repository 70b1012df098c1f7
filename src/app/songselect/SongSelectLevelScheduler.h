#pragma once
// The song-selection level: pages stacked on one another (the song list at
// the bottom), every change of the top page animated, the back button (and
// Escape) sent to the top page, and the browsing position kept in the
// remembered UI state so that coming back, or restarting, lands where the
// player left.
//
//   SongSelectLevelScheduler::Register(app, services);   // level 1
//
// A file opened with the game while this level runs (OnMidiImported, from
// any thread) closes the pages above the song list and opens the file's page.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppSettingsHost.h"
#include "app/GameScheduler.h"
#include "app/songselect/PageScheduler.h"
#include "app/songselect/SongCatalogue.h"
#include "engine/Application.h"
#include "engine/AudioOutput.h"
#include "engine/Behaviour.h"
#include "engine/Button.h"
#include "storage/LocalDb.h"

namespace Lumavell::Levels::Toolbar {
class TopToolBarScheduler;
}

namespace Lumavell::Levels::SongSelect {

class SongSelectPageScheduler;
class MidiDetailPageScheduler;
class SynthConfigPageScheduler;
class AppConfigPageScheduler;
class MidiDirectPageScheduler;

// What the level is given by the program.
struct SongSelectServices {
    GameScheduler* game = nullptr;
    SongCatalogue* catalogue = nullptr;
    // Starts a play of the piece the application state holds.
    std::function<void()> play;
    // Where the track settings page plays its preview; null: silently.
    Engine::AudioOutput* audioOutput = nullptr;
    // Where the service's record of a shown arrangement is kept; null: not kept.
    Storage::LocalDb* localDb = nullptr;
    // What the settings page changes beyond the settings record (language,
    // audio device, bundle, translations); null: only the record changes.
    AppSettingsHost* settings = nullptr;
};

class SongSelectLevelScheduler final : public Engine::Behaviour, public ILevelScheduler {
public:
    static constexpr float PAGE_TRANSITION_DURATION = 0.25f;
    using Page = PageScheduler<SongSelectLevelScheduler>;

    SongSelectLevelScheduler(Engine::Application& app, SongSelectServices services);
    ~SongSelectLevelScheduler() override;
    SongSelectLevelScheduler(const SongSelectLevelScheduler&) = delete;
    SongSelectLevelScheduler& operator=(const SongSelectLevelScheduler&) = delete;

    static void Register(Engine::Application& app, std::function<SongSelectServices()> services);
    // The level that runs, or null.
    static SongSelectLevelScheduler* Current();

    void Start() override;
    void Update(float dt) override;

    void Push(Page& page);
    void Pop() override;
    void OnBackButtonClicked();
    // The tool bar's Settings button: the application settings above whatever page shows.
    void OpenAppConfigPage();
    void EnableBackButton();
    void DisableBackButton();
    void OnMidiImported(const std::string& filePath);
    // The on-line MIDI directory, from the song list page.
    void OpenMidiDirectPage();

    // The remembered state, in the application state's UI record.
    float albumSelectScrollViewPositionY() const { return game->uiState.albumSelectScrollViewPositionY; }
    void albumSelectScrollViewPositionY(float y) { game->uiState.albumSelectScrollViewPositionY = y; }
    const std::optional<std::string>& selectedAlbumId() const { return game->uiState.selectedAlbumId; }
    void selectedAlbumId(std::optional<std::string> id) { game->uiState.selectedAlbumId = std::move(id); }
    float songSelectScrollViewPositionY() const { return game->uiState.songSelectScrollViewPositionY; }
    void songSelectScrollViewPositionY(float y) { game->uiState.songSelectScrollViewPositionY = y; }
    const std::optional<std::string>& selectedSongId() const { return game->uiState.selectedSongId; }
    void selectedSongId(std::optional<std::string> id) { game->uiState.selectedSongId = std::move(id); }
    const std::optional<std::string>& selectedMidiId() const { return game->uiState.selectedMidiId; }
    void selectedMidiId(std::optional<std::string> id) { game->uiState.selectedMidiId = std::move(id); }

    Engine::Application& app;
    GameScheduler* game;
    Uif::AnimationManager* anim;
    SongSelectServices services;

    Engine::Button* backButton = nullptr;
    Engine::Button* settingsButton = nullptr;  // in the tool bar
    Engine::Node* backgroundImage = nullptr;
    Engine::Node* pagesRoot = nullptr;
    std::unique_ptr<SongSelectPageScheduler> songSelectPage;
    std::unique_ptr<MidiDetailPageScheduler> midiDetailPage;
    std::unique_ptr<SynthConfigPageScheduler> synthConfigPage;
    std::unique_ptr<AppConfigPageScheduler> appConfigPage;
    std::unique_ptr<MidiDirectPageScheduler> midiDirectPage;
    std::vector<Page*> pageStack;
    // Above the pages: connection state, log-in, user, version and social pop-ups.
    std::unique_ptr<Toolbar::TopToolBarScheduler> toolBar;

private:
    void BuildScene();
    int importSubscription_ = -1;
    int backSubscription_ = -1;
    // Cleared when the level goes: a late import answer finds it gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Lumavell::Levels::SongSelect
