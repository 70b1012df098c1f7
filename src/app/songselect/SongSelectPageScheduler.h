#pragma once
// The song list page, the bottom of the level's stack: the catalogue's
// albums, or the songs of the opened album, in one infinite scroll. Opening
// an album slides the list over to its songs; opening a song shows its first
// arrangement on the page above. A search box filters albums, songs and
// arrangements by name as the player types. Position and selection live in
// the remembered UI state.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/songselect/PageScheduler.h"
#include "app/songselect/SongCatalogue.h"
#include "app/songselect/SongSelectScroll.h"
#include "engine/Button.h"
#include "engine/TextInput.h"

namespace Lumavell::Levels::SongSelect {

class SongSelectLevelScheduler;

class SongSelectPageScheduler final : public PageScheduler<SongSelectLevelScheduler> {
public:
    // Builds the page's nodes under `parent`.
    SongSelectPageScheduler(Engine::Node& parent, SongCatalogue& catalogue);

    void Init(SongSelectLevelScheduler& owner) override;
    void Enable() override;
    void Back() override;
    // Per frame, from the level: the list follows the view.
    void Update();

    void OnScrollViewItemClicked(const std::optional<std::string>& albumId, const std::optional<std::string>& songId);
    void OnSearchChanged(const std::string& query);

    float scrollViewPositionY() const { return songSelectScroll->PositionY(); }
    void scrollViewPositionYSafe(float y) { songSelectScroll->SetPositionYSafe(y); }

    // The rows the list shows, built from catalogue queries.
    std::vector<ItemDef> AlbumItems();
    std::vector<ItemDef> SongItems(const std::string& albumId);
    std::vector<ItemDef> SearchItems(const std::string& query);

    Engine::Node* scrollViewGroup = nullptr;
    Engine::Node* scrollViewRect = nullptr;
    Engine::Node* titleText = nullptr;
    // The character picture of the last play's grade; hidden until a play ended.
    Engine::Node* avatarImage = nullptr;
    Engine::TextInput* searchInput = nullptr;
    // Opens the on-line MIDI directory.
    Engine::Button* directoryButton = nullptr;
    std::unique_ptr<SongSelectScroll> songSelectScroll;
    SongCatalogue& res;

private:
    void OpenMidi(const std::string& songId, const std::string& midiId);
    void RefreshScrollView(float hideShift, float showShift, std::function<void()> action);
    void ShowBrowsingList();
};

// "Unknown" for a missing or blank name.
std::string GetStringOrUnkonwn(const std::optional<std::string>& text);
// "Thursday, 04 March 2021" for a date that starts "2021-03-04"; empty when it is no date.
std::string LongDate(const std::optional<std::string>& date);

}  // namespace Lumavell::Levels::SongSelect
