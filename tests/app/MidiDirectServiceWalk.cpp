// The MIDI directory against the real lumavell-server on loopback: a
// throw-away database with more pieces than one page holds (one of them
// named with markup), the game's services connected to it. The player opens
// the directory from the song list, searches, pages forward and back,
// downloads a piece (the spinner, then the check), sees a download whose
// bytes are not its file's keep nothing, leaves: the piece is in the song
// list, and it plays (by itself) to the result screen.
//
// With LUMAVELL_WALK_IN_WINDOW set the same walk runs in a real window (the
// build runs it so under Xvfb); screenshots of the directory and of the
// downloaded piece's detail page are written for people to look at.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ServerAdmin.h"
#include "ServerProcess.h"
#include "app/AnimationBehaviour.h"
#include "app/ApplicationServices.h"
#include "app/GameLevels.h"
#include "app/GameScheduler.h"
#include "app/HintBanners.h"
#include "app/songselect/MidiDirectPageScheduler.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "engine/Driver.h"
#include "engine/Markup.h"
#include "music/MidiFixture.h"
#include "storage/LocalDb.h"
#include "storage/MiscHelper.h"
#include "support/ScreenshotPath.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

namespace {

using namespace Lumavell;
using Levels::GameScheduler;
using Levels::SongSelect::MidiDirectPageScheduler;
using Levels::SongSelect::MidiDirectScrollItemController;
using Levels::SongSelect::SongSelectLevelScheduler;
using Testing::RunAdmin;

constexpr const char* LIST = "Pages/SongSelectPage/List/ScrollView/Viewport/Content";
constexpr const char* CONTENT = "Pages/MidiDirectPage/List/ScrollView/Viewport/Content";

std::string Hash(const std::vector<std::uint8_t>& bytes) {
    return Net::MiscHelper::GetHexEncodedMd5Hash(std::span<const std::uint8_t>(bytes));
}

// The node's path from the scene root with "[n]" for each name its siblings share, for the driver.
std::string IndexedPath(const Engine::Node& node) {
    std::string path;
    for (const Engine::Node* n = &node; n->Parent() != nullptr; n = n->Parent()) {
        int index = 0;
        int same = 0;
        for (const auto& sibling : n->Parent()->Children()) {
            if (sibling->name != n->name) continue;
            if (sibling.get() == n) index = same;
            ++same;
        }
        std::string part = same > 1 ? n->name + "[" + std::to_string(index) + "]" : n->name;
        path = path.empty() ? part : part + "/" + path;
    }
    return path;
}

bool InWindow() {
    const char* v = std::getenv("LUMAVELL_WALK_IN_WINDOW");
    return v != nullptr && *v != '\0' && *v != '0';
}

std::filesystem::path Shot(const std::string& name) {
    return Testing::ScreenshotPath(name + (InWindow() ? "-window.png" : ".png"));
}

TEST(MidiDirectServiceWalk, SearchPageDownloadAndPlayTheNewPiece) {
    Systemf::Log::SetEcho(false);
    Testing::TempFolder folder;
    const std::filesystem::path serverFolder = folder / "server";
    std::filesystem::create_directories(serverFolder);
    const std::string db = (serverFolder / "service.db").string();
    auto add = [&](const std::vector<std::uint8_t>& bytes, std::vector<std::string> options) {
        const std::filesystem::path file = folder / ("piece-" + Hash(bytes) + ".mid");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        std::vector<std::string> args = {"add-midi", file.string(), "--db", db};
        args.insert(args.end(), options.begin(), options.end());
        return RunAdmin(LUMAVELL_SERVER_PROGRAM, args);
    };
    // 22 études, then a name of markup, then the piece of the walk: the newest come first.
    std::vector<std::string> etudes;
    for (int i = 0; i < 22; ++i) {
        const auto bytes = MidiFixture::QuarterNotes(static_cast<std::uint8_t>(40 + i), 2);
        etudes.push_back(Hash(bytes));
        ASSERT_EQ(add(bytes, {"--name", "Etude " + std::to_string(i)}), 0);
    }
    ASSERT_EQ(add(MidiFixture::QuarterNotes(30, 2), {"--name", "<size=999>Loud</size>"}), 0);
    const auto walkBytes = MidiFixture::QuarterNotes(60, 4);
    ASSERT_EQ(add(walkBytes, {"--name", "Walk piece", "--album", "Walk album", "--song", "Walk song", "--author",
                              "Ann Author", "--composer", "Carl Composer", "--artist", "Walk artist"}),
              0);
    Net::Testing::ServerProcess server(LUMAVELL_SERVER_PROGRAM, serverFolder);
    server.Start();
    const std::string url = "wss://localhost:" + std::to_string(server.Port()) + "/websocket";

    Engine::AppOptions options{.width = 1280, .height = 720, .headless = !InWindow()};
    options.title = "MIDI directory walk";
    Engine::Application app(options);
    Engine::Driver d(app);
    app.AddPersistent(std::make_unique<AnimationBehaviour>(app));
    auto& scheduler = app.AddPersistent(std::make_unique<GameScheduler>());
    scheduler.Attach(app);
    app.onLevelLoaded.Subscribe([&app](int) { Levels::AddHintBanners(app); });
    auto& services = app.AddPersistent(std::make_unique<Levels::ApplicationServices>(app, scheduler, folder / "data"));
    services.ConnectToService({url, server.Certificate().string()});
    services.Init();
    Levels::GameLevels levels(scheduler, nullptr);
    levels.autoplay = true;
    levels.catalogue = &services.catalogue();
    levels.outbox = services.outbox();
    levels.Register(app);
    SongSelectLevelScheduler::Register(app, [&] {
        Levels::SongSelect::SongSelectServices s{&scheduler, &services.catalogue(),
                                                 [&app] { app.LoadLevel(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX); }};
        s.localDb = &services.localDb();
        return s;
    });
    // Network answers and downloads come on their own time: frames go on while real time passes.
    auto waitFor = [&](const std::function<bool()>& done, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            d.Tick(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        return done();
    };
    // The names of the directory's shown items, row by row, flattened.
    auto names = [&] {
        std::vector<std::string> out;
        Engine::Node& content = d.Find(CONTENT);
        for (std::size_t i = 0; i < content.ChildCount(); ++i) {
            Engine::Node& row = content.Child(i);
            if (row.name != "Row" || !row.Active()) continue;
            for (std::size_t j = 0; j < row.ChildCount(); ++j) {
                if (row.Child(j).Active()) out.push_back(Engine::StripMarkup(row.Child(j).Get("Name").text->text));
            }
        }
        return out;
    };
    auto item = [&](const std::string& name) -> Engine::Node& {
        Engine::Node& content = d.Find(CONTENT);
        for (std::size_t i = 0; i < content.ChildCount(); ++i) {
            Engine::Node& row = content.Child(i);
            if (row.name != "Row" || !row.Active()) continue;
            for (std::size_t j = 0; j < row.ChildCount(); ++j) {
                Engine::Node& it = row.Child(j);
                if (it.Active() && Engine::StripMarkup(it.Get("Name").text->text) == name) return it;
            }
        }
        throw std::runtime_error("no item " + name + "\n" + d.Describe(CONTENT));
    };
    auto icon = [&](const std::string& name) { return item(name).Get("DownloadButton/Icon").text->text; };
    auto songRow = [&](const std::string& title) {
        Engine::Node& content = d.Find(LIST);
        for (std::size_t i = 0; i < content.ChildCount(); ++i) {
            const std::string path = std::string(LIST) + "/Item[" + std::to_string(i) + "]";
            if (content.Child(i).ActiveInHierarchy() && d.TextOf(path + "/Title") == title) return path;
        }
        throw std::runtime_error("no row " + title + "\n" + d.Describe(LIST));
    };

    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    d.Advance(0.3f);
    ASSERT_TRUE(d.IsVisible("Pages/SongSelectPage"));
    ASSERT_TRUE(waitFor([&] { return scheduler.netManager->Status() == Net::NetStatus::ONLINE; }, 15))
        << "no connection to " << url;

    // The first page: twenty pieces, the newest first; markup shows as the text it is.
    d.Click("Pages/SongSelectPage/DirectoryButton");
    d.Advance(0.4f);
    ASSERT_TRUE(d.IsVisible("Pages/MidiDirectPage"));
    ASSERT_TRUE(waitFor([&] { return names().size() == 20; }, 15)) << d.Describe(CONTENT);
    EXPECT_EQ(names()[0], "Walk piece");
    EXPECT_EQ(names()[1], "<size=999>Loud</size>");
    EXPECT_NE(item("<size=999>Loud</size>").Get("Name").text->text.find("&lt;"), std::string::npos);
    EXPECT_EQ(Engine::StripMarkup(item("Walk piece").Get("Album").text->text), "Walk album");
    EXPECT_EQ(Engine::StripMarkup(item("Walk piece").Get("Song").text->text), "Walk song");
    EXPECT_EQ(Engine::StripMarkup(item("Walk piece").Get("Author").text->text), "Walk artist");
    EXPECT_EQ(icon("Walk piece"), MidiDirectScrollItemController::ICON_CLOUD_DOWNLOAD);
    d.Advance(0.3f);
    d.Screenshot()->SavePng(Shot("midi-direct-walk-list"));

    // Search, page forward past the first twenty and back.
    MidiDirectPageScheduler& page = *SongSelectLevelScheduler::Current()->midiDirectPage;
    // The list questions asked and answered, counted on the way to the real service.
    std::atomic<int> asked = 0, answers = 0;
    const auto realQuery = page.calls.listQuery;
    page.calls.listQuery = [&](const std::string& q, std::int32_t n, auto done) {
        ++asked;
        realQuery(q, n, [&answers, done = std::move(done)](auto error, auto list) {
            done(std::move(error), std::move(list));
            ++answers;
        });
    };
    const std::string pageInput = std::string(CONTENT) + "/PageControls/PageInput";
    d.Type("Pages/MidiDirectPage/Search", "Etude");
    d.Submit();
    ASSERT_TRUE(waitFor([&] { return names().size() == 20 && names()[0] == "Etude 21"; }, 15)) << d.Describe(CONTENT);
    // The page controls follow the last row: scrolled to, as a player does.
    const std::string view = "Pages/MidiDirectPage/List/ScrollView";
    EXPECT_FALSE(d.CanClick(std::string(CONTENT) + "/PageControls/NextButton"));
    d.Scroll(view, -40);
    d.Advance(0.5f);
    ASSERT_TRUE(d.CanClick(std::string(CONTENT) + "/PageControls/NextButton"));
    d.Click(std::string(CONTENT) + "/PageControls/NextButton");
    ASSERT_TRUE(waitFor(
        [&] {
            return names() == std::vector<std::string>{"Etude 1", "Etude 0"};
        },
        15))
        << d.Describe(CONTENT);
    EXPECT_EQ(d.Widget<Engine::TextInput>(pageInput).Text(), "1");
    // Past the end: an empty page. Each click waits for the list it brings,
    // as a player's would (the controls move with the rows).
    d.Click(std::string(CONTENT) + "/PageControls/NextButton");
    ASSERT_TRUE(waitFor([&] { return answers == asked; }, 15));
    d.Tick(2);
    EXPECT_TRUE(names().empty());
    d.Click(std::string(CONTENT) + "/PageControls/PreviousButton");
    ASSERT_TRUE(waitFor([&] { return names().size() == 2; }, 15));
    d.Click(std::string(CONTENT) + "/PageControls/PreviousButton");
    EXPECT_EQ(page.scrollContentRect->rect.anchoredPosition.y, 0);
    ASSERT_TRUE(waitFor([&] { return names().size() == 20 && names()[0] == "Etude 21"; }, 15))
        << "page " << page.currentPage << " shown " << names().size() << " at "
        << page.scrollContentRect->rect.anchoredPosition.y;
    EXPECT_EQ(d.Widget<Engine::TextInput>(pageInput).Text(), "0");

    // A service that answers the address of another file: its bytes do not
    // hash to the piece's hash, so nothing is kept, and the banner says so.
    const auto realDownload = page.calls.download;
    page.calls.download = [&](const std::string& hash, Net::ResultCallback<std::string> done) {
        realDownload(hash == etudes[21] ? etudes[20] : hash, std::move(done));
    };
    d.Click(IndexedPath(item("Etude 21").Get("DownloadButton")));
    ASSERT_TRUE(waitFor([&] { return !page.IsDownloading(etudes[21]); }, 15));
    d.Tick(2);
    EXPECT_EQ(icon("Etude 21"), MidiDirectScrollItemController::ICON_CLOUD_DOWNLOAD);
    EXPECT_FALSE(services.localDb().CheckDocExists(Storage::LocalDb::COLLECTION_MIDIS, etudes[21]));
    EXPECT_FALSE(services.webCache()->CheckFileExists(etudes[21]));
    EXPECT_NE(d.TextOf("HintBanners/ErrorBanner/Text").find("\"Etude 21\" was not downloaded"), std::string::npos)
        << d.TextOf("HintBanners/ErrorBanner/Text");
    page.calls.download = realDownload;

    // The walk's piece: the spinner, then the check; its records are kept.
    d.Widget<Engine::TextInput>("Pages/MidiDirectPage/Search").SetText("");
    d.Type("Pages/MidiDirectPage/Search", "walk");
    d.Submit();
    ASSERT_TRUE(waitFor([&] { return names() == std::vector<std::string>{"Walk piece"}; }, 15)) << d.Describe(CONTENT);
    d.Click(IndexedPath(item("Walk piece").Get("DownloadButton")));
    const std::string first = icon("Walk piece");
    EXPECT_TRUE(first == MidiDirectScrollItemController::ICON_SPINNER || first.rfind("<size=16>", 0) == 0) << first;
    ASSERT_TRUE(waitFor([&] { return icon("Walk piece") == MidiDirectScrollItemController::ICON_CHECK_CIRCLE; }, 15))
        << icon("Walk piece");
    const std::string hash = Hash(walkBytes);
    EXPECT_TRUE(services.webCache()->CheckFileExists(hash));
    // The service's records beside the bundled catalogue's, under the service's ids.
    const Storage::LocalDb& store = services.localDb();
    EXPECT_TRUE(store.CheckDocExists(Storage::LocalDb::COLLECTION_MIDIS, hash));
    const auto record = store.ReadDoc<Storage::Protos::Api::MidiProto>(Storage::LocalDb::COLLECTION_MIDIS, hash);
    ASSERT_TRUE(record.song && record.album && record.author && record.composer);
    EXPECT_TRUE(store.CheckDocExists(Storage::LocalDb::COLLECTION_SONGS, *record.song->_id));
    EXPECT_TRUE(store.CheckDocExists(Storage::LocalDb::COLLECTION_ALBUMS, *record.album->_id));
    EXPECT_TRUE(store.CheckDocExists(Storage::LocalDb::COLLECTION_PERSONS, *record.author->_id));
    EXPECT_TRUE(store.CheckDocExists(Storage::LocalDb::COLLECTION_PERSONS, *record.composer->_id));
    d.Advance(0.3f);
    d.Screenshot()->SavePng(Shot("midi-direct-walk-downloaded"));

    // Back in the song list the new piece's album is there; its song opens its page, and it plays.
    d.Click("BackButton");
    d.Advance(0.4f);
    ASSERT_TRUE(d.IsVisible("Pages/SongSelectPage"));
    d.Screenshot()->SavePng(Shot("midi-direct-walk-songlist"));
    d.Click(songRow("Walk album") + "/Title");
    d.Advance(0.6f);
    d.Click(songRow("0: Walk song") + "/Title");
    d.Advance(0.6f);
    ASSERT_TRUE(d.IsVisible("Pages/MidiDetailPage")) << d.Describe("Pages");
    EXPECT_EQ(d.TextOf("Pages/MidiDetailPage/Panel/Title"), "Walk piece");
    EXPECT_EQ(d.TextOf("Pages/MidiDetailPage/Panel/Artist"), "by Ann Author");
    EXPECT_NE(d.TextOf("Pages/MidiDetailPage/Panel/Info").find(hash), std::string::npos);
    d.Advance(0.5f);
    d.Screenshot()->SavePng(Shot("midi-detail-downloaded"));
    ASSERT_TRUE(d.CanClick("Pages/MidiDetailPage/Panel/PlayButton"));
    d.Click("Pages/MidiDetailPage/Panel/PlayButton");
    ASSERT_TRUE(
        d.AdvanceUntil([&] { return app.CurrentLevel() == GameScheduler::GAMEPLAY_RESULT_LEVEL_BUILD_INDEX; }, 30));
    EXPECT_EQ(scheduler.midiId, hash);
    EXPECT_GT(scheduler.perfectCount, 0);
    app.NotifyQuit();
    Systemf::Log::SetEcho(true);
}

}  // namespace
