/*
 * Runs the page that lists albums, the songs of one album or the hits of a search, all in one
 * scroll. The level holds the selected album, song and MIDI and the saved scroll positions, and
 * ShowBrowsingList turns that state back into rows. A row's click closure leads to
 * OnScrollViewItemClicked or OpenMidi, which update the selection and then slide to an album's
 * songs or push the detail page. Enable may push that page straight away when a MIDI or song is
 * still selected. Rows are markup, so catalogue text and the typed query go through Esc before
 * they reach a label.
 */
#include "app/songselect/SongSelectPageScheduler.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/TextTranslator.h"
#include "app/UiSettables.h"
#include "app/songselect/MidiDetailPageScheduler.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "engine/Markup.h"
#include "engine/Ui.h"
#include "toolkit/Easing.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::SongSelect {

using Engine::Node;
using Uif::EsType;

namespace {

constexpr float ROW_HEIGHT = 150;
constexpr const char* SEARCH_PLACEHOLDER = "Search albums, songs, MIDIs";
constexpr float ROW_SPACING = 16;

// Missing, empty and whitespace-only text all count as blank, since all_of is true for an empty
// range. The lambda takes unsigned char because isspace is undefined for negative char values,
// which UTF-8 bytes can be.
bool IsBlank(const std::optional<std::string>& s) {
    return !s || std::all_of(s->begin(), s->end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string Esc(const std::string& s) { return Engine::EscapeMarkup(s); }

// The singular is chosen for exactly 1, so 0 gives the plural, as in "0 songs".
std::string SongCount(std::size_t count) {
    const auto n = static_cast<std::int64_t>(count);
    // A translation is data: one whose placeholders do not fit falls back to English.
    try {
        return Systemf::Format(TranslatedUiText(count == 1 ? "{0:N0} song" : "{0:N0} songs"), n);
    } catch (const std::exception&) {
        return Systemf::FormatCount(n, "song", "songs");
    }
}

}  // namespace

std::string GetStringOrUnkonwn(const std::optional<std::string>& text) {
    return IsBlank(text) ? std::string("Unknown") : *text;
}

// Reads only the first ten characters, so a time after the date is ignored. Text that is too
// short, has a wrong separator or names a day that does not exist gives an empty string.
std::string LongDate(const std::optional<std::string>& date) {
    if (!date || date->size() < 10) return {};
    const std::string& d = *date;
    // Returns -1 as soon as a character is not a digit. The range checks below reject that value
    // together with zero, so no separate error path is needed.
    auto digits = [&](std::size_t from, std::size_t n) {
        int v = 0;
        for (std::size_t i = from; i < from + n; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(d[i]))) return -1;
            v = v * 10 + (d[i] - '0');
        }
        return v;
    };
    // For "2021-03-04" this gives 2021, 3 and 4. The size check above guarantees that positions 0
    // to 9 exist.
    const int y = digits(0, 4), m = digits(5, 2), day = digits(8, 2);
    if (y < 1 || d[4] != '-' || d[7] != '-' || m < 1 || m > 12 || day < 1) return {};
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // By the Gregorian rule 2000 and 2024 are leap years and 1900 is not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // The month has to be known to be 1 to 12 before it indexes the table. The extra day applies
    // to February alone, so 2024-02-29 passes and 2023-02-29 does not.
    if (day > lengths[m - 1] + (m == 2 && leap ? 1 : 0)) return {};
    static const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    static const char* weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    // Sakamoto's day of the week.
    static const int t[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the previous year, so that a leap day only affects the dates
    // after it.
    const int yy = m < 3 ? y - 1 : y;
    // For 2021-03-04 the sum is 2021 + 505 - 20 + 5 + 2 + 4 = 2517, and 2517 % 7 = 4, which is
    // Thursday as Sunday is 0.
    const int weekday = (yy + yy / 4 - yy / 100 + yy / 400 + t[m - 1] + day) % 7;
    return Systemf::Format("{0}, {1:D2} {2} {3}", weekdays[weekday], day, months[m - 1], y);
}

// Only builds nodes and subscriptions. The closures read level when they run, not here, and the
// list stays without rows until Enable fills it.
SongSelectPageScheduler::SongSelectPageScheduler(Node& parent, SongCatalogue& catalogue)
    : PageScheduler(parent.AddChild("SongSelectPage")), res(catalogue) {
    node->rect.Fill();
    Node& title = Engine::Ui::Label(*node, "Title", "", 56, Engine::TextAlign::MiddleLeft);
    title.rect.At({0.5f, 1}).Pos({-150, -40}).Size({1100, 90});
    title.text->bold = true;
    titleText = &title;

    searchInput = &Engine::Ui::MakeInput(*node, "Search", TranslatedUiText(SEARCH_PLACEHOLDER));
    searchInput->node->rect.At({0.5f, 1}).Pos({500, -50}).Size({520, 70});
    searchInput->onValueChanged.Subscribe([this](const std::string& q) { OnSearchChanged(q); });

    // The on-line MIDI directory, under the back button.
    directoryButton = &Engine::Ui::MakeButton(*node, "DirectoryButton", TranslatedUiText("Online"));
    directoryButton->node->rect.At({0, 1}).Pos({40, -140}).Size({200, 80});
    directoryButton->onClick.Subscribe([this] { level->OpenMidiDirectPage(); });

    avatarImage = &Engine::Ui::Picture(*node, "Avatar", nullptr);
    avatarImage->rect.At({1, 0}).Pos({-40, 40}).Size({200, 200});
    // The picture lies over the page, so it must not take touches meant for what is beneath it.
    avatarImage->image->raycastTarget = false;
    avatarImage->SetActive(false);

    Node& frame = node->AddChild("List");
    frame.rect.At({0.5f, 0}).Pos({0, 40}).Size({1400, 880});
    frame.AddGroup();
    // One node serves as both the group that fades and the rect that slides, so RefreshScrollView
    // moves the whole list without touching the scroll position inside it.
    scrollViewGroup = &frame;
    scrollViewRect = &frame;
    Engine::ScrollView& view = Engine::Ui::MakeScrollView(frame, "ScrollView");
    view.node->rect.Fill();
    view.node->image->color = Engine::Color::Clear();
    songSelectScroll = std::make_unique<SongSelectScroll>(view, ROW_HEIGHT, ROW_SPACING);
}

void SongSelectPageScheduler::Init(SongSelectLevelScheduler& owner) {
    PageScheduler::Init(owner);
    titleText->text->text.clear();
}

// Chooses what to show from the remembered selection: a selected MIDI goes straight to the detail
// page, a selected song goes there with its first MIDI, and anything else shows the list.
void SongSelectPageScheduler::Enable() {
    PageScheduler::Enable();
    // The display language may have changed on the settings page meanwhile.
    if (searchInput->placeholder != nullptr && searchInput->placeholder->text)
        searchInput->placeholder->text->text = TranslatedUiText(SEARCH_PLACEHOLDER);
    if (Node* label = node->Find("DirectoryButton/Text"); label != nullptr && label->text)
        label->text->text = TranslatedUiText("Online");
    // Without a picture the node keeps its state, which is hidden from the constructor on.
    if (game->avatarSprite) {
        avatarImage->image->texture = game->avatarSprite;
        avatarImage->SetActive(true);
    }
    SongSelectLevelScheduler& l = *level;
    // An empty id counts as no selection, just as a missing one does.
    if (l.selectedMidiId() && !l.selectedMidiId()->empty()) {
        Systemf::Log::Info("ShowMidiDetail");
        l.Push(*l.midiDetailPage);
        return;
    }
    if (l.selectedSongId()) {
        const auto midis = res.QueryMidisBySongId(*l.selectedSongId());
        if (!midis.empty()) {
            // The detail page is pushed without arguments, so the MIDI has to be selected before
            // the push.
            l.selectedMidiId(midis.front().id);
            Systemf::Log::Info("ShowMidiDetail");
            l.Push(*l.midiDetailPage);
            return;
        }
        // A remembered song that has gone from the catalogue: show its album.
        l.selectedSongId(std::nullopt);
    }
    ShowBrowsingList();
}

// Rebuilds title, rows and scroll position from the level's selection, without animation. Enable,
// a blank search and OpenMidi all use it.
void SongSelectPageScheduler::ShowBrowsingList() {
    SongSelectLevelScheduler& l = *level;
    // An album that is no longer in the catalogue is deselected first, so the branch below falls
    // back to the album list instead of showing an empty page.
    if (l.selectedAlbumId() && !res.QueryAlbumById(*l.selectedAlbumId())) l.selectedAlbumId(std::nullopt);
    if (l.selectedAlbumId()) {
        const auto album = res.QueryAlbumById(*l.selectedAlbumId());
        titleText->text->text = Esc(GetStringOrUnkonwn(album ? album->name : std::nullopt));
        songSelectScroll->SetItems(SongItems(*l.selectedAlbumId()));
        // The position is restored after the rows are set, so that it applies to the new list and
        // not to the one being replaced.
        scrollViewPositionYSafe(l.songSelectScrollViewPositionY());
    } else {
        titleText->text->text.clear();
        songSelectScroll->SetItems(AlbumItems());
        scrollViewPositionYSafe(l.albumSelectScrollViewPositionY());
    }
}

void SongSelectPageScheduler::Update() { songSelectScroll->Update(); }

std::vector<ItemDef> SongSelectPageScheduler::AlbumItems() {
    std::vector<ItemDef> defs;
    for (const CatalogueAlbum& album : res.QueryAllAlbums()) {
        ItemDef def;
        const std::string name = Esc(GetStringOrUnkonwn(album.name));
        // An album "First" with the abbreviation "AB" becomes "<b>[AB]</b> First". Both parts are
        // escaped before they enter the markup.
        def.title = album.abbr ? Systemf::Format("<b>[{0}]</b> {1}", Esc(*album.abbr), name) : name;
        def.line1 = SongCount(res.QuerySongsByAlbumId(album.id).size());
        def.line2 = Esc(LongDate(album.date));
        def.coverUrl = album.coverUrl;
        // The id is copied into the closure because the action lives on in the list long after the
        // loop variable is gone. No song is passed, which makes the click open the album.
        def.action = [this, id = album.id] { OnScrollViewItemClicked(id, std::nullopt); };
        defs.push_back(std::move(def));
    }
    return defs;
}

std::vector<ItemDef> SongSelectPageScheduler::SongItems(const std::string& albumId) {
    std::vector<ItemDef> defs;
    const auto album = res.QueryAlbumById(albumId);
    for (const CatalogueSong& song : res.QuerySongsByAlbumId(albumId)) {
        ItemDef def;
        // Track 3 named "Dawn" gives "<b>3:</b> Dawn".
        def.title = Systemf::Format("<b>{0:N0}:</b> {1}", song.track, Esc(GetStringOrUnkonwn(song.name)));
        def.line1 = Systemf::FormatCount(static_cast<std::int64_t>(res.QueryMidisBySongId(song.id).size()), "midi",
                                         "midis");
        def.line2 = IsBlank(song.composerName) ? std::string() : "composed by " + Esc(*song.composerName);
        // Songs carry no cover here, so every row shows that of the album.
        def.coverUrl = album ? album->coverUrl : std::string();
        def.action = [this, a = song.albumId, s = song.id] { OnScrollViewItemClicked(a, s); };
        defs.push_back(std::move(def));
    }
    return defs;
}

// Rows come in a fixed order, albums before songs before MIDIs, each with a bold word for its
// kind. They set no cover address, so the placeholder shows.
std::vector<ItemDef> SongSelectPageScheduler::SearchItems(const std::string& query) {
    std::vector<ItemDef> defs;
    const CatalogueHits hits = res.Search(query);
    for (const CatalogueAlbum& album : hits.albums) {
        ItemDef def;
        def.title = "<b>Album</b> " + Esc(GetStringOrUnkonwn(album.name));
        def.line1 = SongCount(res.QuerySongsByAlbumId(album.id).size());
        def.line2 = Esc(LongDate(album.date));
        def.action = [this, id = album.id] { OnScrollViewItemClicked(id, std::nullopt); };
        defs.push_back(std::move(def));
    }
    for (const CatalogueSong& song : hits.songs) {
        ItemDef def;
        def.title = "<b>Song</b> " + Esc(GetStringOrUnkonwn(song.name));
        const auto album = res.QueryAlbumById(song.albumId);
        // A song whose album cannot be found still gets a row, reading "in Unknown".
        def.line1 = "in " + Esc(GetStringOrUnkonwn(album ? album->name : std::nullopt));
        def.line2 = IsBlank(song.composerName) ? std::string() : "composed by " + Esc(*song.composerName);
        def.action = [this, a = song.albumId, s = song.id] { OnScrollViewItemClicked(a, s); };
        defs.push_back(std::move(def));
    }
    for (const CatalogueMidi& midi : hits.midis) {
        ItemDef def;
        def.title = "<b>MIDI</b> " + Esc(GetStringOrUnkonwn(midi.name));
        const auto song = res.QuerySongById(midi.songId);
        def.line1 = "of " + Esc(GetStringOrUnkonwn(song ? song->name : std::nullopt));
        def.line2 = IsBlank(midi.artistName) ? std::string() : "by " + Esc(*midi.artistName);
        // Opens exactly the MIDI that was found, whereas a song row opens the song's first one.
        def.action = [this, s = midi.songId, m = midi.id] { OpenMidi(s, m); };
        defs.push_back(std::move(def));
    }
    if (defs.empty()) {
        // This row has no action, and a row's OnClicked ignores an empty one.
        ItemDef none;
        none.title = TranslatedUiText("Nothing matches") + " \"" + Esc(query) + "\"";
        none.line1 = TranslatedUiText("Albums, songs and MIDIs are found by the words of their names.");
        defs.push_back(std::move(none));
    }
    return defs;
}

// A song id opens that song's first MIDI at once. An album id alone slides the list over to the
// album's songs, and with neither nothing happens.
void SongSelectPageScheduler::OnScrollViewItemClicked(const std::optional<std::string>& albumId,
                                                      const std::optional<std::string>& songId) {
    Systemf::Log::Info(Systemf::Format("OnScrollViewItemClicked {0} {1}", albumId.value_or(""), songId.value_or("")));
    SongSelectLevelScheduler& l = *level;
    // Decides which scroll positions may be saved: during a search the current position belongs to
    // the hits, not to a browsing list.
    const bool searching = !searchInput->Text().empty();
    if (songId) {
        const auto midis = res.QueryMidisBySongId(*songId);
        // Thrown before any selection or position is changed, so the remembered state still fits
        // the list on screen.
        if (midis.empty()) throw std::runtime_error("the song " + *songId + " has no MIDI to open");
        if (albumId) l.selectedAlbumId(*albumId);
        // From the search results the way back is the song's album, from its top.
        if (!searching) l.songSelectScrollViewPositionY(scrollViewPositionY());
        else l.songSelectScrollViewPositionY(0);
        OpenMidi(*songId, midis.front().id);
        return;
    }
    if (!albumId) return;
    const auto album = res.QueryAlbumById(*albumId);
    const std::string name = Esc(GetStringOrUnkonwn(album ? album->name : std::nullopt));
    // The old list leaves to the left and the new one comes in from the right. Id and name are
    // captured by value because the closure runs after this method has returned.
    RefreshScrollView(-200, 400, [this, id = *albumId, name, searching] {
        using namespace Uif::Settables;
        auto& s = anim->New(titleText->text.get());
        EditTo(s, *titleText->text, name, 0.1f, EsType::None);
        // The position has to be read before SetItems below, while the album list is still the one
        // in the scroll.
        if (!searching) level->albumSelectScrollViewPositionY(scrollViewPositionY());
        level->selectedAlbumId(id);
        // A notification would go through OnSearchChanged to ShowBrowsingList and fill the list a
        // second time.
        searchInput->SetTextWithoutNotify("");
        songSelectScroll->SetItems(SongItems(id));
        scrollViewPositionYSafe(0);
    });
}

// Common end of a click on a song or a MIDI hit: it records album, song and MIDI, then pushes the
// detail page.
void SongSelectPageScheduler::OpenMidi(const std::string& songId, const std::string& midiId) {
    SongSelectLevelScheduler& l = *level;
    // A MIDI hit brings no album, so it is looked up through the song. If the song is not found
    // the selected album stays as it was.
    if (const auto song = res.QuerySongById(songId)) l.selectedAlbumId(song->albumId);
    l.selectedSongId(songId);
    l.selectedMidiId(midiId);
    // This runs after the album is selected, since ShowBrowsingList reads that selection.
    if (!searchInput->Text().empty()) {
        searchInput->SetTextWithoutNotify("");
        // Coming back shows the song's album, not the search.
        ShowBrowsingList();
    }
    Systemf::Log::Info("ShowMidiDetail");
    l.Push(*l.midiDetailPage);
}

void SongSelectPageScheduler::OnSearchChanged(const std::string& query) {
    // An empty query is blank too, so clearing the box returns to the list that the search
    // covered.
    const bool blank = std::all_of(query.begin(), query.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    if (blank) {
        ShowBrowsingList();
        return;
    }
    titleText->text->text = "Search";
    songSelectScroll->SetItems(SearchItems(query));
}

// Swaps the list's content while it is invisible: it slides out and fades, runs the action, then
// slides in from the other offset and fades back. The shifts are horizontal, with positive values
// to the right.
void SongSelectPageScheduler::RefreshScrollView(float hideShift, float showShift, std::function<void()> action) {
    using namespace Uif::Settables;
    // The resting position is taken before anything moves, and the list ends exactly there. Input
    // is blocked until then, so a second click cannot start a slide from a half-moved position.
    const Engine::Vec2 p = scrollViewRect->rect.anchoredPosition;
    group->interactable = false;
    level->DisableBackButton();
    auto& s = anim->New(scrollViewRect);
    FadeTo(s, *scrollViewGroup->group, 0, 0.1f, EsType::None);
    ShiftTo(s, scrollViewRect->rect, {hideShift, 0}, 0.1f, EsType::CubicIn);
    s.Then();
    s.Call([this, action = std::move(action), p, showShift] {
        action();
        // With the resting position (0, 40) and a showShift of 400, the list restarts at (400, 40)
        // and glides back to (0, 40).
        scrollViewRect->rect.anchoredPosition = p + Engine::Vec2{showShift, 0};
    });
    FadeTo(s, *scrollViewGroup->group, 1, 0.1f, EsType::None);
    MoveTo(s, scrollViewRect->rect, p, 0.1f, EsType::CubicOut);
    s.Then();
    // Input and the back button return only in this last step, once the list is at rest.
    s.Call([this] {
        group->interactable = true;
        level->EnableBackButton();
    });
}

// Undoes one step at a time: first a search, then a selected song, then the open album. In the
// album list there is nothing left to undo.
void SongSelectPageScheduler::Back() {
    SongSelectLevelScheduler& l = *level;
    if (!searchInput->Text().empty()) {
        // This call does notify, so OnSearchChanged receives the empty text and restores the
        // browsing list.
        searchInput->SetText("");  // back from a search is the list it covered
        return;
    }
    if (!l.selectedAlbumId()) return;
    // The shifts are those of opening an album with the signs reversed, so the list moves the
    // opposite way.
    RefreshScrollView(200, -400, [this] {
        SongSelectLevelScheduler& lv = *level;
        // A song still selected means the album's songs are to be shown again, so only the song is
        // cleared. Otherwise the album is closed and the album list returns to its saved position.
        if (lv.selectedSongId()) {
            lv.selectedSongId(std::nullopt);
            songSelectScroll->SetItems(SongItems(*lv.selectedAlbumId()));
            scrollViewPositionYSafe(lv.songSelectScrollViewPositionY());
        } else {
            lv.selectedAlbumId(std::nullopt);
            titleText->text->text.clear();
            songSelectScroll->SetItems(AlbumItems());
            scrollViewPositionYSafe(lv.albumSelectScrollViewPositionY());
        }
    });
}

}  // namespace Lumavell::Levels::SongSelect
