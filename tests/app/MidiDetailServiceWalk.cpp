// The detail page against the real lumavell-server on loopback: a throw-away
// database with one MIDI and one user, the game's services connected to it.
// The player opens the page of that MIDI (a file of their own with the same
// bytes), logs in, plays it to the end, finds the play in the ranking, is
// then qualified to comment, posts a comment and sees it; a comment that is
// markup shows as the text it is; the service's record of the MIDI is kept
// in the document store.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
#include "app/songselect/MidiDetailPageScheduler.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "engine/Driver.h"
#include "music/MidiFixture.h"
#include "net/ServiceCalls.h"
#include "storage/MiscHelper.h"
#include "support/ScreenshotPath.h"
#include "support/TempFolder.h"
#include "support/TickUntil.h"
#include "toolkit/Log.h"

namespace {

using namespace Lumavell;
using Levels::GameScheduler;
using Levels::SongSelect::SongSelectLevelScheduler;

constexpr const char* PAGE = "Pages/MidiDetailPage/Panel";
constexpr const char* RANKS = "Pages/MidiDetailPage/Panel/RankGroup/ScrollView/Viewport/Content";
constexpr const char* COMMENTS = "Pages/MidiDetailPage/Panel/CommentGroup/List/ScrollView/Viewport/Content";

int RunAdmin(std::vector<std::string> args, const std::string& input = {}) {
    return Testing::RunAdmin(LUMAVELL_SERVER_PROGRAM, std::move(args), input);
}

bool WaitFor(Engine::Driver& d, const std::function<bool()>& done, float seconds = 10) {
    // Network answers come on their own time: frames go on while real time passes.
    return Testing::TickFramesUntil(d, done, seconds);
}

// The active rows of a list, by their name text.
std::vector<std::string> Rows(Engine::Driver& d, const char* list, const char* field) {
    std::vector<std::string> out;
    Engine::Node& content = d.Find(list);
    for (std::size_t i = 0; i < content.ChildCount(); ++i) {
        if (!content.Child(i).Active()) continue;
        out.push_back(d.TextOf(std::string(list) + "/Item[" + std::to_string(i) + "]/" + field));
    }
    return out;
}

TEST(MidiDetailServiceWalk, LogInPlayFindTheRankingCommentAndSeeIt) {
    Systemf::Log::SetEcho(false);
    Testing::TempFolder folder;
    const std::vector<std::uint8_t> piece = MidiFixture::QuarterNotes(60, 4);
    const std::string hash = Net::MiscHelper::GetHexEncodedMd5Hash(std::span<const std::uint8_t>(piece));
    const std::filesystem::path midiPath = folder / "walk.mid";
    {
        std::ofstream out(midiPath, std::ios::binary);
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    }
    const std::filesystem::path serverFolder = folder / "server";
    std::filesystem::create_directories(serverFolder);
    const std::string db = (serverFolder / "service.db").string();
    ASSERT_EQ(RunAdmin({"add-midi", midiPath.string(), "--db", db, "--name", "Walk piece"}), 0);
    ASSERT_EQ(RunAdmin({"user", "add", "ann", "--db", db}, "ann-secret-1\n"), 0);
    Net::Testing::ServerProcess server(LUMAVELL_SERVER_PROGRAM, serverFolder);
    server.Start();

    Engine::Application app(Engine::AppOptions{.width = 1280, .height = 720, .headless = true});
    Engine::Driver d(app);
    app.AddPersistent(std::make_unique<AnimationBehaviour>(app));
    auto& scheduler = app.AddPersistent(std::make_unique<GameScheduler>());
    scheduler.Attach(app);
    auto& services = app.AddPersistent(std::make_unique<Levels::ApplicationServices>(app, scheduler, folder / "data"));
    services.ConnectToService(
        {"wss://localhost:" + std::to_string(server.Port()) + "/websocket", server.Certificate().string()});
    services.Init();
    scheduler.appConfig.serviceUrl = "wss://localhost:" + std::to_string(server.Port()) + "/websocket";
    Levels::GameLevels levels(scheduler, nullptr);
    levels.catalogue = &services.catalogue();
    levels.outbox = services.outbox();
    levels.Register(app);
    SongSelectLevelScheduler::Register(app, [&] {
        Levels::SongSelect::SongSelectServices s{&scheduler, &services.catalogue(),
                                                 [&app] { app.LoadLevel(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX); }};
        s.localDb = &services.localDb();
        return s;
    });
    std::vector<std::string> opened;
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    SongSelectLevelScheduler::Current()->midiDetailPage->openUrl = [&](std::string_view url) {
        opened.emplace_back(url);
        return true;
    };

    // The player's own copy of the file opens its page: the header, no one ranked yet, a visitor.
    ASSERT_TRUE(services.ImportFile(midiPath));
    d.Advance(0.4f);
    ASSERT_TRUE(d.IsVisible("Pages/MidiDetailPage"));
    EXPECT_EQ(d.TextOf(std::string(PAGE) + "/Title"), "walk.mid");
    EXPECT_EQ(d.TextOf(std::string(PAGE) + "/Source"), "Local Midis \xE2\x80\xA2 Unknown");
    EXPECT_NE(d.TextOf(std::string(PAGE) + "/Info").find("1 Sequences \xE2\x80\xA2 4 Notes \xE2\x80\xA2 " + hash),
              std::string::npos);
    EXPECT_EQ(d.TextOf(std::string(PAGE) + "/OpenLinkButton/Text"),
              Levels::SongSelect::MidiDetailPageScheduler::NO_WEB_PAGE_TEXT);
    d.Click(std::string(PAGE) + "/OpenLinkButton");
    EXPECT_TRUE(opened.empty());  // a path is never sent to the browser
    d.Click(std::string(PAGE) + "/CommentToggle");
    d.Advance(0.2f);
    EXPECT_EQ(d.TextOf(std::string(PAGE) + "/CommentGroup/Editor/Name"), "visitor");
    ASSERT_TRUE(WaitFor(
        d, [&] { return d.TextOf(std::string(PAGE) + "/CommentGroup/Editor/Score") == "not qualified to comment"; }));
    EXPECT_FALSE(d.CanClick(std::string(PAGE) + "/CommentGroup/SendButton"));
    EXPECT_TRUE(Rows(d, RANKS, "Name").empty());
    // The service's record of the piece is kept under its id.
    ASSERT_TRUE(WaitFor(d, [&] { return !services.localDb().ReadAllDocIds("midis").empty(); }));

    // Log in as the log-in pop-up does: remembered credentials, the user's record from the answer.
    scheduler.SetCredentials({scheduler.GetCredentials().deviceId, "ann", "ann-secret-1"});
    std::atomic<bool> loggedIn = false;
    Net::ServiceCalls(*scheduler.netManager, {})
        .ClAppUserLogin("ann", "ann-secret-1", [&](std::optional<std::string> error, auto user) {
            ASSERT_FALSE(error) << *error;
            scheduler.ExecuteOnMain([&, tree = user.tree] {
                scheduler.userObj = tree;
                loggedIn = true;
            });
        });
    ASSERT_TRUE(WaitFor(d, [&] { return loggedIn.load(); }));

    // A play to its end, sent to the service, and back to the page.
    d.Click(std::string(PAGE) + "/PlayButton");
    ASSERT_TRUE(
        d.AdvanceUntil([&] { return app.CurrentLevel() == GameScheduler::GAMEPLAY_RESULT_LEVEL_BUILD_INDEX; }, 30));
    ASSERT_TRUE(WaitFor(
        d, [&] { return services.outbox()->Waiting().empty() && services.outbox()->InFlight() == 0; }, 15));
    d.Advance(0.5f);
    app.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    d.Advance(0.5f);
    ASSERT_TRUE(d.IsVisible("Pages/MidiDetailPage")) << d.Describe("Pages");
    ASSERT_TRUE(WaitFor(d, [&] { return Rows(d, RANKS, "Name") == std::vector<std::string>{"ann"}; }))
        << d.Describe(RANKS);
    EXPECT_EQ(Rows(d, RANKS, "Rank"), std::vector<std::string>{"1"});

    // Now qualified: a comment, then one that is markup.
    d.Click(std::string(PAGE) + "/CommentToggle");
    d.Advance(0.2f);
    EXPECT_EQ(d.TextOf(std::string(PAGE) + "/CommentGroup/Editor/Name"), "ann");
    ASSERT_TRUE(WaitFor(
        d, [&] { return d.TextOf(std::string(PAGE) + "/CommentGroup/Editor/Score") == "qualified to comment"; }));
    ASSERT_TRUE(d.CanClick(std::string(PAGE) + "/CommentGroup/Input"));
    d.Type(std::string(PAGE) + "/CommentGroup/Input", "   ");
    d.Click(std::string(PAGE) + "/CommentGroup/SendButton");
    EXPECT_EQ(d.Widget<Engine::TextInput>(std::string(PAGE) + "/CommentGroup/Input").Text(), "");
    d.Type(std::string(PAGE) + "/CommentGroup/Input", "Lovely little piece");
    ASSERT_EQ(d.Widget<Engine::TextInput>(std::string(PAGE) + "/CommentGroup/Input").Text(), "Lovely little piece");
    ASSERT_TRUE(d.CanClick(std::string(PAGE) + "/CommentGroup/SendButton"));
    d.Click(std::string(PAGE) + "/CommentGroup/SendButton");
    EXPECT_EQ(d.Widget<Engine::TextInput>(std::string(PAGE) + "/CommentGroup/Input").Text(), "");
    ASSERT_TRUE(WaitFor(d, [&] { return Rows(d, COMMENTS, "Info").size() == 1; })) << d.Describe(COMMENTS);
    EXPECT_EQ(Rows(d, COMMENTS, "Info")[0], "Lovely little piece");
    EXPECT_EQ(Rows(d, COMMENTS, "Name")[0], "ann");
    d.Type(std::string(PAGE) + "/CommentGroup/Input", "<size=999>HUGE</size>");
    d.Click(std::string(PAGE) + "/CommentGroup/SendButton");
    ASSERT_TRUE(WaitFor(d, [&] { return Rows(d, COMMENTS, "Info").size() == 2; }));
    const std::vector<std::string> texts = Rows(d, COMMENTS, "Info");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "<size=999>HUGE</size>"), texts.end());
    d.Advance(0.3f);
    d.Screenshot()->SavePng(Testing::ScreenshotPath("midi-detail-comments.png"));
    d.Click(std::string(PAGE) + "/RankToggle");
    d.Advance(0.3f);
    d.Screenshot()->SavePng(Testing::ScreenshotPath("midi-detail-ranking.png"));
    app.NotifyQuit();
    Systemf::Log::SetEcho(true);
}

}  // namespace
