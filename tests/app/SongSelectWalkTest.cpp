// The road from the splash to a play and back, driven as a player would in
// the headless backend: splash, albums, an album, a song, Play, the result
// screen, Menu, and the same place again; Back at every page; a restart
// (settings saved on quit, read by a new run) lands at the same place. From
// the result screen, Next and Random play on through the catalogue.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MemoryCatalogue.h"
#include "app/AnimationBehaviour.h"
#include "app/CataloguePiece.h"
#include "app/GameLevels.h"
#include "app/GameScheduler.h"
#include "app/SettingsKeeper.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "app/songselect/SongSelectPageScheduler.h"
#include "app/songselect/WelcomeLevelScheduler.h"
#include "engine/Driver.h"
#include "music/MidiFixture.h"
#include "support/LogCapture.h"
#include "support/ScreenshotPath.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

namespace {

using namespace SongSelectTest;
using Lumavell::Levels::GameScheduler;
namespace Engine = Lumavell::Engine;
using Lumavell::Levels::SongSelect::SongSelectLevelScheduler;

// Builds the whole program on a catalogue in memory and drives it by clicks, typing and simulated
// time, reading the results from node texts and from the scheduler. ProgramRun sets up one program
// and quits it in its destructor; two runs on the same data folder therefore act as a restart.
// GameScheduler carries the state between levels: uiState holds what is selected in the browser
// and the scroll positions, while midiId, title and the counts belong to the piece being played.
// The catalogue is held by pointer and must outlive the run, which also lets a test change it
// while the program is running.
constexpr const char* LIST = "Pages/SongSelectPage/List/ScrollView/Viewport/Content";

// Twelve albums of 20 songs with one arrangement each, 240 in all, followed by two albums without
// songs. Ids nest like paths (album2, album2/song8, album2/song8/midi), and arrangements are
// stored album by album, so the one at index a * 20 + s - 1 belongs to song s of album a. The
// tests of Next and Random count on this order.
MemoryCatalogue MakeCatalogue() {
    MemoryCatalogue c;
    for (int a = 0; a < 12; ++a) {
        const std::string id = "album" + std::to_string(a);
        // The remainder keeps the day to one digit, from 1 to 9, so the date stays well formed:
        // album 8 gets 2020-01-09 and album 9 starts again at 2020-01-01.
        c.albums.push_back(
            {id, "Album " + std::to_string(a), std::nullopt, "2020-01-0" + std::to_string(1 + a % 9), {}});
        for (int s = 1; s <= 20; ++s) {
            const std::string song = id + "/song" + std::to_string(s);
            // Odd songs have a composer and even ones have none, so both forms of the row's second
            // line can be checked.
            c.songs.push_back(
                {song, id, "Song " + std::to_string(s), s, s % 2 ? std::optional<std::string>("Bach") : std::nullopt});
            c.midis.push_back({song + "/midi", song, "Arrangement of song " + std::to_string(s), std::nullopt,
                               "Album " + std::to_string(a), "Song " + std::to_string(s)});
            // The file contents sit under the arrangement's id. A test makes a piece unreadable by
            // erasing or replacing this entry while the arrangement itself stays listed.
            c.bytes[song + "/midi"] = MidiFixture::QuarterNotes(60, 4);
        }
    }
    // Names that would be markup if they were not escaped.
    c.albums.push_back({"markup", "<b>Bold</b> & <size=90>big", "", "no date", {}});
    // No name, abbreviation or date at all, unlike the album above, whose abbreviation is present
    // but empty. The list shows this one as "Unknown".
    c.albums.push_back({"nameless", std::nullopt, std::nullopt, std::nullopt, {}});
    return c;
}

// Searches depth first, a node before its children, so the first match in tree order wins if a
// name occurs twice. Gives nullptr when there is none.
Engine::Node* FindNamed(Engine::Node& node, const std::string& name) {
    if (node.name == name) return &node;
    for (const auto& child : node.Children()) {
        if (Engine::Node* n = FindNamed(*child, name)) return n;
    }
    return nullptr;
}

// One run of the program: the scheduler, its settings, the four levels.
struct ProgramRun {
    // The scheduler comes first because the settings keeper and the levels are built on it.
    // Nothing is loaded here: each test picks its first level, after changing the scheduler's
    // state if it needs to.
    explicit ProgramRun(MemoryCatalogue& catalogue, const std::filesystem::path& data)
        : app(Engine::AppOptions{.width = 960, .height = 540, .headless = true}), driver(app) {
        app.AddPersistent(std::make_unique<Lumavell::AnimationBehaviour>(app));
        scheduler = &app.AddPersistent(std::make_unique<GameScheduler>());
        scheduler->Attach(app);
        auto& keeper = app.AddPersistent(std::make_unique<Lumavell::SettingsKeeper>(data, *scheduler));
        // Restores what an earlier run left in the same data folder. It has to happen before a
        // level is loaded, since the browser opens at the place held in the scheduler's uiState.
        keeper.Load();
        levels = std::make_unique<Lumavell::Levels::GameLevels>(*scheduler, nullptr);
        // The program plays the piece itself, so a test only has to let time pass to reach the
        // result screen.
        levels->autoplay = true;
        levels->catalogue = &catalogue;
        levels->Register(app);
        Lumavell::Levels::WelcomeLevelScheduler::Register(app, "test version");
        SongSelectLevelScheduler::Register(app, [this, &catalogue] {
            return Lumavell::Levels::SongSelect::SongSelectServices{
                scheduler, &catalogue, [this] { app.LoadLevel(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX); }};
        });
    }
    // The body runs before the members are destroyed, so the application, the scheduler and the
    // levels are all still there when the quit is announced and the settings are saved.
    ~ProgramRun() { app.NotifyQuit(); }

    // Valid only while the song browser level is loaded, as Current() is dereferenced unchecked.
    Lumavell::Levels::SongSelect::SongSelectPageScheduler& Page() {
        return *SongSelectLevelScheduler::Current()->songSelectPage;
    }
    // The active row whose title reads `title`.
    std::string RowWith(const std::string& title) {
        // Rows are looked up by their shown title, not by index, so the result does not depend on
        // the scroll position. Inactive rows are skipped, because the list can hold spare ones.
        // When titles repeat, the first row wins.
        Engine::Node& content = driver.Find(LIST);
        for (std::size_t i = 0; i < content.ChildCount(); ++i) {
            std::string path = std::string(LIST) + "/Item[" + std::to_string(i) + "]";
            Engine::Node& row = content.Child(i);
            if (row.ActiveInHierarchy() && driver.TextOf(path + "/Title") == title) return path;
        }
        // Records the failure without ending the test; the list's own path goes back so that the
        // caller still has a string to work with.
        ADD_FAILURE() << "no row " << title << "\n" << driver.Describe(LIST);
        return LIST;
    }
    bool OnResultScreen() { return app.CurrentLevel() == GameScheduler::GAMEPLAY_RESULT_LEVEL_BUILD_INDEX; }
    // Clicks a button of the result screen and lets the next play run to its end.
    void PlayOnWith(const std::string& button) {
        // Waits in two steps: first for the old result screen to go, then for the next one to
        // come. With the second wait alone, the screen still showing would satisfy it at once. A
        // failed ASSERT leaves only this helper, and the calling test carries on.
        d().Click(ResultButton(button));
        ASSERT_TRUE(d().AdvanceUntil([&] { return !OnResultScreen(); }, 1)) << button;
        ASSERT_TRUE(d().AdvanceUntil([&] { return OnResultScreen(); }, 30)) << button;
        d().Advance(0.5f);
    }
    // Finds a node anywhere in the scene by name and gives the full path the driver needs. It
    // works for text nodes too, such as "Name" and "SongName". A missing node is recorded as a
    // failure and its bare name returned.
    std::string ResultButton(const std::string& name) {
        Engine::Node* button = FindNamed(app.scene.root, name);
        if (button == nullptr) {
            ADD_FAILURE() << "no " << name;
            return name;
        }
        return button->Path();
    }
    Engine::Driver& d() { return driver; }
    // Asks for both conditions, so it is false while the two pages are visible together.
    bool OnMidiPage() { return driver.IsVisible("Pages/MidiDetailPage") && !driver.IsVisible("Pages/SongSelectPage"); }
    // Tells the list's states apart: empty for the albums, "Search" for search results, otherwise
    // the name of the open album.
    std::string Heading() { return driver.TextOf("Pages/SongSelectPage/Title"); }

    // The order of these members matters: the driver is built from the application, and levels,
    // being last, is destroyed before both.
    Engine::Application app;
    Engine::Driver driver;
    // Owned by the application, which received it through AddPersistent.
    GameScheduler* scheduler = nullptr;
    std::unique_ptr<Lumavell::Levels::GameLevels> levels;
};

TEST(SongSelectWalk, FromTheSplashToAPlayAndBackToTheSamePlaceAlsoAfterARestart) {
    Systemf::Log::SetEcho(false);
    Lumavell::Testing::TempFolder data;
    MemoryCatalogue catalogue = MakeCatalogue();
    // Declared outside the two blocks, because the second run compares its scroll position with
    // the one the first run left.
    float albumPosition = 0, songPosition = 0;
    {
        ProgramRun run(catalogue, data.path());
        Engine::Driver& d = run.driver;
        d.LoadLevel(GameScheduler::WELCOME_LEVEL_BUILD_INDEX);
        EXPECT_EQ(d.TextOf("Version"), "test version");
        // The splash must still be up after 3.0 seconds and gone after 3.6.
        d.Advance(3.0f);
        EXPECT_EQ(run.app.CurrentLevel(), GameScheduler::WELCOME_LEVEL_BUILD_INDEX);
        d.Advance(0.6f);
        ASSERT_EQ(run.app.CurrentLevel(), GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);

        // The album list, escaped texts and all; Back does nothing here.
        EXPECT_EQ(d.TextOf(std::string(LIST) + "/Item[0]/Title"), "Album 0");
        EXPECT_EQ(d.TextOf(std::string(LIST) + "/Item[0]/Line1"), "20 songs");
        EXPECT_EQ(d.TextOf(std::string(LIST) + "/Item[0]/Line2"), "Wednesday, 01 January 2020");
        d.Click("BackButton");
        d.Advance(0.3f);
        EXPECT_EQ(run.Heading(), "");
        EXPECT_FALSE(d.IsVisible("Pages/SongSelectPage/Avatar"));  // no play yet

        // Down the list, open the last album.
        d.Scroll("Pages/SongSelectPage/List/ScrollView", -40);  // to the end
        d.Tick(2);
        albumPosition = run.Page().scrollViewPositionY();
        // At 0 the later check that Back restores the position would prove nothing, since a new
        // list starts at 0 as well.
        ASSERT_GT(albumPosition, 0);
        // The name reads as written, markup characters and all; the empty abbreviation still brackets.
        run.RowWith("[] <b>Bold</b> & <size=90>big");
        // An album without a date leaves the line empty instead of showing a placeholder.
        EXPECT_EQ(d.TextOf(run.RowWith("Unknown") + "/Line2"), "");
        d.Click(run.RowWith("Album 11") + "/Title");
        d.Advance(0.3f);
        EXPECT_EQ(run.Heading(), "Album 11");
        EXPECT_EQ(run.scheduler->uiState.selectedAlbumId, "album11");
        // Opening an album stores the album list's position in uiState, from where Back restores
        // it.
        EXPECT_FLOAT_EQ(run.scheduler->uiState.albumSelectScrollViewPositionY, albumPosition);
        EXPECT_EQ(run.Page().scrollViewPositionY(), 0);  // a new list starts at the top
        // The title is the song's number, a colon and its name. Song 1 is odd and so has a
        // composer; song 2 below is even and has none.
        EXPECT_EQ(d.TextOf(std::string(LIST) + "/Item[0]/Title"), "1: Song 1");
        EXPECT_EQ(d.TextOf(std::string(LIST) + "/Item[0]/Line2"), "composed by Bach");
        EXPECT_EQ(d.TextOf(std::string(LIST) + "/Item[1]/Line2"), "");

        // Down the songs, open one: its arrangement's page.
        d.Scroll("Pages/SongSelectPage/List/ScrollView", -12);
        d.Tick(2);
        songPosition = run.Page().scrollViewPositionY();
        d.Click(run.RowWith("6: Song 6") + "/Title");
        d.Advance(0.3f);
        ASSERT_TRUE(run.OnMidiPage()) << d.Describe("Pages");
        EXPECT_EQ(d.TextOf("Pages/MidiDetailPage/Panel/Title"), "Arrangement of song 6");
        EXPECT_EQ(run.scheduler->uiState.selectedMidiId, "album11/song6/midi");

        // Play to the result screen, then Menu.
        d.Click("Pages/MidiDetailPage/Panel/PlayButton");
        ASSERT_TRUE(d.AdvanceUntil(
            [&] { return run.app.CurrentLevel() == GameScheduler::GAMEPLAY_RESULT_LEVEL_BUILD_INDEX; }, 30));
        EXPECT_EQ(run.scheduler->title, "Arrangement of song 6");
        EXPECT_GT(run.scheduler->perfectCount, 0);  // the autoplay wrote its results
        EXPECT_EQ(run.scheduler->missCount, 0);
        d.Advance(0.5f);
        // The result screen's buttons are found by name, and the click then uses the path of the
        // node.
        Engine::Node* menu = FindNamed(run.app.scene.root, "MenuButton");
        ASSERT_NE(menu, nullptr);
        d.Click(menu->Path());
        ASSERT_TRUE(
            d.AdvanceUntil([&] { return run.app.CurrentLevel() == GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX; }, 2));
        d.Advance(0.3f);
        // The browser level was loaded anew, so the page it opens on comes from the selection kept
        // in uiState.
        ASSERT_TRUE(run.OnMidiPage());
        EXPECT_EQ(d.TextOf("Pages/MidiDetailPage/Panel/Title"), "Arrangement of song 6");

        // Back: the songs where they were; Back again: the albums where they were.
        d.Click("BackButton");
        d.Advance(0.3f);
        EXPECT_TRUE(d.IsVisible("Pages/SongSelectPage"));
        EXPECT_EQ(run.Heading(), "Album 11");
        EXPECT_FLOAT_EQ(run.Page().scrollViewPositionY(), songPosition);
        // Back clears the selection one step at a time: the arrangement here, with the album still
        // selected, and the album on the next Back.
        EXPECT_EQ(run.scheduler->uiState.selectedMidiId, std::nullopt);
        EXPECT_TRUE(d.IsVisible("Pages/SongSelectPage/Avatar"));  // the last play's grade
        d.Click("BackButton");
        d.Advance(0.3f);
        EXPECT_EQ(run.scheduler->uiState.selectedAlbumId, std::nullopt);
        EXPECT_FLOAT_EQ(run.Page().scrollViewPositionY(), albumPosition);
        run.RowWith("Album 11");

        // Into the album once more and leave the program there.
        d.Click(run.RowWith("Album 11") + "/Title");
        d.Advance(0.3f);
        d.Scroll("Pages/SongSelectPage/List/ScrollView", -6);
        d.Tick(2);
        d.Click(run.RowWith("5: Song 5") + "/Title");
        d.Advance(0.3f);
        // Read from uiState this time, after the arrangement's page has opened. The first run ends
        // at the closing brace, and its quit saves this value for the second.
        songPosition = run.scheduler->uiState.songSelectScrollViewPositionY;
        ASSERT_TRUE(run.OnMidiPage());
    }
    {
        // A restart: straight to the page of the arrangement that was open.
        ProgramRun run(catalogue, data.path());
        Engine::Driver& d = run.driver;
        // The second run skips the splash and goes directly to the browser, on the data folder of
        // the first.
        d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
        d.Advance(0.3f);
        ASSERT_TRUE(run.OnMidiPage());
        EXPECT_EQ(d.TextOf("Pages/MidiDetailPage/Panel/Title"), "Arrangement of song 5");
        d.Click("BackButton");
        d.Advance(0.3f);
        EXPECT_EQ(run.Heading(), "Album 11");
        // This run never scrolled or opened the album itself, so both the heading and the position
        // can only come from the saved settings.
        EXPECT_FLOAT_EQ(run.Page().scrollViewPositionY(), songPosition);
        run.RowWith("5: Song 5");
    }
    Systemf::Log::SetEcho(true);
}

TEST(SongSelectWalk, BackDuringATransitionDoesNothing) {
    Systemf::Log::SetEcho(false);
    Lumavell::Testing::TempFolder data;
    MemoryCatalogue catalogue = MakeCatalogue();
    ProgramRun run(catalogue, data.path());
    Engine::Driver& d = run.driver;
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    d.Click(run.RowWith("Album 0") + "/Title");
    // No time has passed since the click on the album, so the change to its songs is still under
    // way.
    EXPECT_FALSE(d.CanClick("BackButton"));
    d.Click("BackButton");
    d.Advance(0.3f);
    // Had the click on Back counted, the heading would be empty, as it is for the album list.
    EXPECT_EQ(run.Heading(), "Album 0");
    d.Click(run.RowWith("1: Song 1") + "/Title");
    // A single tick starts the change to the arrangement's page without finishing it; the 0.3
    // seconds further down do that.
    d.Tick();
    EXPECT_FALSE(d.CanClick("BackButton"));
    d.Advance(0.3f);
    EXPECT_TRUE(d.CanClick("BackButton"));
    d.Back();  // Escape does what the back button does
    d.Advance(0.3f);
    EXPECT_EQ(run.Heading(), "Album 0");
    EXPECT_FALSE(run.OnMidiPage());
    Systemf::Log::SetEcho(true);
}

TEST(SongSelectWalk, SearchAsYouTypeListsMatchesAndOpensThem) {
    Systemf::Log::SetEcho(false);
    Lumavell::Testing::TempFolder data;
    MemoryCatalogue catalogue = MakeCatalogue();
    ProgramRun run(catalogue, data.path());
    Engine::Driver& d = run.driver;
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    // The results are checked right after typing, with no confirming key and no extra time.
    d.Type("Pages/SongSelectPage/Search", "Album 1");
    EXPECT_EQ(run.Heading(), "Search");
    // "Album 1", "Album 10", "Album 11"
    EXPECT_EQ(d.TextOf(std::string(LIST) + "/Item[0]/Title"), "Album Album 1");
    // Search results put the kind of thing before its name, so the album "Album 11" reads "Album
    // Album 11".
    EXPECT_EQ(d.TextOf(std::string(LIST) + "/Item[2]/Title"), "Album Album 11");
    // The row is still in the tree but inactive, which is why RowWith has to skip such rows.
    EXPECT_FALSE(d.Find(std::string(LIST) + "/Item[3]").Active());
    d.Widget<Engine::TextInput>("Pages/SongSelectPage/Search").SetText("");
    d.Type("Pages/SongSelectPage/Search", "<b>nothing");
    // The search text is quoted as typed, its markup characters included.
    EXPECT_EQ(d.TextOf(std::string(LIST) + "/Item[0]/Title"), "Nothing matches \"<b>nothing\"");
    d.Click(std::string(LIST) + "/Item[0]/Title");  // a row that does nothing
    d.Widget<Engine::TextInput>("Pages/SongSelectPage/Search").SetText("");
    d.Type("Pages/SongSelectPage/Search", "song 17");
    // Each of the twelve albums has an arrangement with this title. RowWith takes the first row
    // that matches, which is the one from album0.
    d.Click(run.RowWith("MIDI Arrangement of song 17") + "/Title");
    d.Advance(0.3f);
    ASSERT_TRUE(run.OnMidiPage());
    EXPECT_EQ(run.scheduler->uiState.selectedMidiId, "album0/song17/midi");
    d.Click("BackButton");
    d.Advance(0.3f);
    // Back from a searched piece is its album's list, not the search.
    EXPECT_EQ(run.scheduler->uiState.selectedAlbumId, "album0");
    Systemf::Log::SetEcho(true);
}

TEST(SongSelectWalk, AnImportedFileClosesThePagesAboveAndOpensItsOwnPage) {
    Systemf::Log::SetEcho(false);
    Lumavell::Testing::TempFolder data;
    MemoryCatalogue catalogue = MakeCatalogue();
    ProgramRun run(catalogue, data.path());
    Engine::Driver& d = run.driver;
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    // Two pages are opened first, so that the import has something above the album list to close.
    d.Click(run.RowWith("Album 3") + "/Title");
    d.Advance(0.3f);
    d.Click(run.RowWith("2: Song 2") + "/Title");
    d.Advance(0.3f);
    const auto piece = MidiFixture::QuarterNotes(60, 4);
    const auto path = catalogue.ImportMidiFile("mine.mid", std::as_bytes(std::span(piece)));
    // Raises the event by hand with the path the catalogue gave back; the browser listens to it
    // and opens the new file.
    run.scheduler->onMidiImportedEvent.Invoke(path.string());
    d.Advance(0.4f);
    ASSERT_TRUE(run.OnMidiPage());
    EXPECT_EQ(d.TextOf("Pages/MidiDetailPage/Panel/Title"), "mine.mid");
    // The selection moves from album3 to the album for imported files, so Back leads to that
    // album's list and not to the songs of Album 3.
    EXPECT_EQ(run.scheduler->uiState.selectedAlbumId, "local");
    d.Click("BackButton");
    d.Advance(0.3f);
    EXPECT_EQ(run.Heading(), "Local Midis");
    Systemf::Log::SetEcho(true);
}

TEST(SongSelectWalk, AnArrangementThatDoesNotParseSaysSoAndOffersNoPlay) {
    Lumavell::Testing::TempFolder data;
    MemoryCatalogue catalogue = MakeCatalogue();
    // A MIDI file begins with the tag MThd and a four-byte length. This one ends after two bytes
    // of that length, so it cannot be parsed.
    catalogue.bytes["album0/song1/midi"] = {'M', 'T', 'h', 'd', 0, 0};
    ProgramRun run(catalogue, data.path());
    Engine::Driver& d = run.driver;
    Systemf::Log::SetEcho(false);
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    d.Click(run.RowWith("Album 0") + "/Title");
    d.Advance(0.3f);
    d.Click(run.RowWith("1: Song 1") + "/Title");
    d.Advance(0.3f);
    // The page still opens for such a file and gives the reason in its info text; only Play is
    // withheld.
    EXPECT_NE(d.TextOf("Pages/MidiDetailPage/Panel/Info").find("cannot be opened"), std::string::npos);
    EXPECT_FALSE(d.CanClick("Pages/MidiDetailPage/Panel/PlayButton"));
    Systemf::Log::SetEcho(true);
}

TEST(SongSelectWalk, NextAndRandomPlayOnThroughTheCatalogueAndMenuComesBackToTheBrowser) {
    Systemf::Log::SetEcho(false);
    Lumavell::Testing::TempFolder data;
    MemoryCatalogue catalogue = MakeCatalogue();
    ProgramRun run(catalogue, data.path());
    Engine::Driver& d = run.driver;
    // The last arrangement of the last album that has songs.
    run.scheduler->uiState.selectedAlbumId = "album11";
    // The selection is written before the level loads, so the browser opens directly on this
    // arrangement's page without any clicks.
    run.scheduler->uiState.selectedSongId = "album11/song20";
    run.scheduler->uiState.selectedMidiId = "album11/song20/midi";
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    d.Advance(0.3f);
    ASSERT_TRUE(run.OnMidiPage());
    d.Click("Pages/MidiDetailPage/Panel/PlayButton");
    ASSERT_TRUE(d.AdvanceUntil([&] { return run.OnResultScreen(); }, 30));
    d.Advance(0.5f);
    EXPECT_TRUE(d.CanClick(run.ResultButton("NextButton")));
    EXPECT_TRUE(d.CanClick(run.ResultButton("RandomButton")));

    // Next after the very last one wraps to the first of the first album.
    run.PlayOnWith("NextButton");
    // Song 20 of album11 has index 11 * 20 + 19 = 239, the last of 240, so the next one is index
    // 0. The two albums after album11 have no arrangements and play no part.
    EXPECT_EQ(run.scheduler->midiId, "album0/song1/midi");
    EXPECT_EQ(run.scheduler->title, "Arrangement of song 1");
    // The three escaped bytes are the UTF-8 form of a bullet, set between the album's and the
    // song's name.
    EXPECT_EQ(run.scheduler->subtitle, "Album 0 \xE2\x80\xA2 Song 1");
    EXPECT_EQ(d.TextOf(run.ResultButton("Name")), "Arrangement of song 1");
    EXPECT_EQ(d.TextOf(run.ResultButton("SongName")), "Album 0 \xE2\x80\xA2 Song 1");
    EXPECT_GT(run.scheduler->perfectCount, 0);
    d.Screenshot()->SavePng(Lumavell::Testing::ScreenshotPath("result-after-next.png"));
    run.PlayOnWith("NextButton");
    EXPECT_EQ(run.scheduler->midiId, "album0/song2/midi");

    // Index 47 is 2 * 20 + 7, counted from 0, hence the eighth song of album2. The run uses this
    // same catalogue object, so the change takes effect at once.
    catalogue.nextRandom = 47;  // album2/song8
    run.PlayOnWith("RandomButton");
    EXPECT_EQ(run.scheduler->midiId, "album2/song8/midi");
    EXPECT_EQ(d.TextOf(run.ResultButton("Name")), "Arrangement of song 8");
    d.Screenshot()->SavePng(Lumavell::Testing::ScreenshotPath("result-after-random.png"));

    // Menu: the browser, at the arrangement the player had opened there.
    d.Click(run.ResultButton("MenuButton"));
    ASSERT_TRUE(
        d.AdvanceUntil([&] { return run.app.CurrentLevel() == GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX; }, 2));
    d.Advance(0.3f);
    ASSERT_TRUE(run.OnMidiPage());
    // Next and Random moved midiId on to song 8 of album2 but left the selection in uiState alone,
    // so the browser returns to song 20.
    EXPECT_EQ(d.TextOf("Pages/MidiDetailPage/Panel/Title"), "Arrangement of song 20");
    Systemf::Log::SetEcho(true);
}

TEST(SongSelectWalk, NextAndRandomAreNotOfferedWithoutACataloguePieceToGoOnFrom) {
    Systemf::Log::SetEcho(false);
    Lumavell::Testing::TempFolder data;
    // One parsed piece of four notes is shared by all the cases; only the id it is played under
    // and the catalogue differ.
    const auto piece = std::make_shared<const Dozud::V3::MidiFile>(MidiFixture::QuarterNotes(60, 4));
    MemoryCatalogue empty;
    MemoryCatalogue full = MakeCatalogue();
    struct Case {
        const char* what;
        MemoryCatalogue* catalogue;
        std::string midiId;  // of the piece played
    };
    // Three ways of having no place in the catalogue: the id is well formed but the catalogue is
    // empty, the id is a file path the catalogue does not list, or the id is empty.
    const Case cases[] = {
        {"an empty catalogue", &empty, "album0/song1/midi"},
        {"a file played by name", &full, "/home/me/own.mid"},
        {"the test piece", &full, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProgramRun run(*c.catalogue, data.path());
        Engine::Driver& d = run.driver;
        // The gameplay level is loaded without the browser, so the piece, its id and its notes are
        // put into the scheduler by hand beforehand.
        run.scheduler->midiId = c.midiId;
        run.scheduler->midiFile = piece;
        run.scheduler->noteSequenceCollection = std::make_shared<const Dozud::V3::NoteSequenceCollection>(piece);
        d.LoadLevel(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX);
        ASSERT_TRUE(d.AdvanceUntil([&] { return run.OnResultScreen(); }, 30));
        d.Advance(0.5f);
        // Not offered: there is nothing to go on from.
        for (const char* button : {"NextButton", "RandomButton"})
            EXPECT_FALSE(d.IsVisible(run.ResultButton(button))) << button;
        // Playing again needs only the piece already in the scheduler, so it stays on offer
        // without a catalogue.
        EXPECT_TRUE(d.CanClick(run.ResultButton("AgainButton")));
    }
    Systemf::Log::SetEcho(true);
}

TEST(SongSelectWalk, NextPassesOverPiecesThatCannotBeReadAndStaysWhenNoneCan) {
    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder data;
    MemoryCatalogue catalogue = MakeCatalogue();
    // Two kinds of unreadable piece in a row: song 2 is listed but has no bytes, and song 3 has a
    // header that is cut short.
    catalogue.bytes.erase("album0/song2/midi");
    catalogue.bytes["album0/song3/midi"] = {'M', 'T', 'h', 'd', 0, 0};
    ProgramRun run(catalogue, data.path());
    Engine::Driver& d = run.driver;
    run.scheduler->uiState.selectedAlbumId = "album0";
    run.scheduler->uiState.selectedSongId = "album0/song1";
    run.scheduler->uiState.selectedMidiId = "album0/song1/midi";
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    d.Advance(0.3f);
    d.Click("Pages/MidiDetailPage/Panel/PlayButton");
    ASSERT_TRUE(d.AdvanceUntil([&] { return run.OnResultScreen(); }, 30));
    d.Advance(0.5f);
    run.PlayOnWith("NextButton");
    // From song 1, Next tries songs 2 and 3, fails on both and goes on to song 4.
    EXPECT_EQ(run.scheduler->midiId, "album0/song4/midi");
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Error).size(), 2u);  // one for each passed over

    // Nothing else can be read: the screen stays, with the piece just played.
    for (auto& [id, bytes] : catalogue.bytes) {
        // The entries stay but become empty, so every piece except the one just played fails to
        // parse.
        if (id != "album0/song4/midi") bytes.clear();
    }
    d.Click(run.ResultButton("NextButton"));
    d.Advance(0.5f);
    EXPECT_TRUE(run.OnResultScreen());
    // The failed attempts must leave the scheduler's piece untouched, since the result screen
    // still shows it.
    EXPECT_EQ(run.scheduler->midiId, "album0/song4/midi");
    EXPECT_EQ(run.scheduler->title, "Arrangement of song 4");
    // The two errors from before are still in the log. This click adds MAX_PASSED_OVER + 1 more,
    // so the number of pieces tried is tied to that limit.
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Error).size(), 2u + Lumavell::Levels::MAX_PASSED_OVER + 1);
    // A random piece that cannot be read is told, and the screen stays too.
    d.Click(run.ResultButton("RandomButton"));
    d.Advance(0.5f);
    EXPECT_TRUE(run.OnResultScreen());
    // Again still works after both failures, because the piece just played was never replaced.
    EXPECT_TRUE(d.CanClick(run.ResultButton("AgainButton")));
}

}  // namespace
