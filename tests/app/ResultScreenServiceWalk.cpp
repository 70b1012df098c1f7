// The result screen against the real lumavell-server on loopback: a throw-away
// database with two MIDIs and one user; the game's catalogue holds the same
// two pieces (as a download leaves them: a record in the document store, the
// file in the web cache under its hash), their blurred covers on a small web
// server. Logged in as the log-in pop-up does, the player finishes a play of
// the first piece, loves it (pressed only once the service answered; the
// service counts the love), takes the love back, votes up and then down (the
// service holds -1); with the service gone a love is refused, logged and not
// shown. Next and Random then play on with the new piece's cover behind them.
//
// With LUMAVELL_WALK_IN_WINDOW set the walk runs in a real window (Xvfb).

#include <gtest/gtest.h>
#include <unistd.h>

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
#include "app/CataloguePiece.h"
#include "app/GameLevels.h"
#include "app/GameScheduler.h"
#include "app/HintBanners.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "engine/Driver.h"
#include "engine/Texture.h"
#include "gameplay/screens/GameplayResultLevelScheduler.h"
#include "music/MidiFixture.h"
#include "net/ServiceCalls.h"
#include "storage/LocalDb.h"
#include "storage/MiscHelper.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScreenshotPath.h"
#include "support/TempFolder.h"
#include "support/TickUntil.h"

namespace {

using namespace Lumavell;
using Levels::GameplayResultLevelScheduler;
using Levels::GameScheduler;
using Levels::SongSelect::SongSelectLevelScheduler;

constexpr const char* LOVE = "Panel/Feedback/LoveButton";
constexpr const char* UP = "Panel/Feedback/UpButton";
constexpr const char* DOWN = "Panel/Feedback/DownButton";

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

int RunAdmin(std::vector<std::string> args, const std::string& input = {}) {
    return Testing::RunAdmin(LUMAVELL_SERVER_PROGRAM, std::move(args), input);
}

bool WaitFor(Engine::Driver& d, const std::function<bool()>& done, float seconds = 10) {
    // Network answers come on their own time: frames go on while real time passes.
    return Testing::TickFramesUntil(d, done, seconds);
}

// A cover of one colour, as the web server hands it out.
std::string CoverPng(Engine::Color32 colour) {
    const std::vector<std::uint8_t> png = Engine::Texture(16, 16, colour).EncodePng();
    return std::string(png.begin(), png.end());
}

bool IsCover(const std::shared_ptr<Engine::Texture>& texture, Engine::Color32 colour) {
    if (!texture) return false;
    const Engine::Color32 c = texture->GetPixel(8, 8);
    return c.r == colour.r && c.g == colour.g && c.b == colour.b;
}

}  // namespace

TEST(ResultScreenServiceWalk, LoveAndVotesShowWhatTheServiceTookAndNextAndRandomBringTheirCovers) {
    Testing::LogCapture log;
    Testing::TempFolder folder;
    const Engine::Color32 red{200, 30, 30, 255}, green{30, 180, 60, 255};
    struct Piece {
        std::string id, name;
        std::vector<std::uint8_t> bytes;
        std::string hash;
        Engine::Color32 cover;
    };
    std::vector<Piece> pieces = {{"walk-a", "Walk piece A", MidiFixture::QuarterNotes(60, 4), "", red},
                                 {"walk-b", "Walk piece B", MidiFixture::QuarterNotes(65, 4), "", green}};
    Testing::LoopbackHttpServer covers;
    const std::filesystem::path serverFolder = folder / "server";
    const std::filesystem::path data = folder / "data";
    std::filesystem::create_directories(serverFolder);
    const std::string db = (serverFolder / "service.db").string();
    Storage::LocalDb localDb;
    localDb.Init(data);
    for (Piece& p : pieces) {
        p.hash = Net::MiscHelper::GetHexEncodedMd5Hash(std::span<const std::uint8_t>(p.bytes));
        const std::filesystem::path file = folder / (p.id + ".mid");
        WriteBytes(file, p.bytes);
        ASSERT_EQ(RunAdmin({"add-midi", file.string(), "--db", db, "--name", p.name}), 0);
        // As a download leaves it in the game: the record and the file under its hash.
        WriteBytes(data / "WebCache" / p.hash, p.bytes);
        covers.Set("/" + p.id + "-blur.png", {.body = CoverPng(p.cover)});
        localDb.WriteDoc("midis", p.id,
                         std::string_view(R"({"_id":")" + p.id + R"(","name":")" + p.name + R"(","hash":")" + p.hash +
                                          R"(","coverBlurUrl":")" + covers.Url("/" + p.id + "-blur.png") +
                                          R"(","sourceAlbumName":"Walk album","sourceSongName":"Walk song"})"));
    }
    ASSERT_EQ(RunAdmin({"user", "add", "ann", "--db", db}, "ann-secret-1\n"), 0);
    Net::Testing::ServerProcess server(LUMAVELL_SERVER_PROGRAM, serverFolder);
    server.Start();

    const bool window = std::getenv("LUMAVELL_WALK_IN_WINDOW") != nullptr;
    Engine::Application app(Engine::AppOptions{.title = "result screen walk", .headless = !window});
    Engine::Driver d(app);
    app.AddPersistent(std::make_unique<AnimationBehaviour>(app));
    auto& scheduler = app.AddPersistent(std::make_unique<GameScheduler>());
    scheduler.Attach(app);
    app.onLevelLoaded.Subscribe([&app](int) { Levels::AddHintBanners(app); });
    auto& services = app.AddPersistent(std::make_unique<Levels::ApplicationServices>(app, scheduler, data));
    services.ConnectToService(
        {"wss://localhost:" + std::to_string(server.Port()) + "/websocket", server.Certificate().string()});
    services.Init();
    Levels::GameLevels levels(scheduler, nullptr);
    levels.autoplay = true;
    levels.catalogue = &services.catalogue();
    levels.outbox = services.outbox();
    levels.Register(app);
    SongSelectLevelScheduler::Register(app, [&] {
        return Levels::SongSelect::SongSelectServices{
            &scheduler, &services.catalogue(), [&app] { app.LoadLevel(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX); }};
    });
    const auto midiA = services.catalogue().QueryMidiById("walk-a");
    ASSERT_TRUE(midiA);
    ASSERT_EQ(services.catalogue().QueryNextMidiById("walk-a")->id, "walk-b");

    // Logged in as the log-in pop-up does: remembered credentials, the user's record from the answer.
    ASSERT_TRUE(WaitFor(d, [&] { return scheduler.netManager->Available(); }));
    scheduler.SetCredentials({scheduler.GetCredentials().deviceId, "ann", "ann-secret-1"});
    std::atomic<bool> loggedIn = false;
    Net::ServiceCalls calls(*scheduler.netManager, {});
    calls.ClAppUserLogin("ann", "ann-secret-1", [&](std::optional<std::string> error, auto user) {
        ASSERT_FALSE(error) << *error;
        scheduler.ExecuteOnMain([&, tree = user.tree] {
            scheduler.userObj = tree;
            loggedIn = true;
        });
    });
    ASSERT_TRUE(WaitFor(d, [&] { return loggedIn.load(); }));
    // What the service counts for a piece.
    auto serviceRecord = [&](const std::string& hash) {
        std::atomic<bool> answered = false;
        Storage::Protos::Api::MidiProto record;
        calls.ClAppMidiGet(hash, [&](std::optional<std::string> error, auto midi) {
            EXPECT_FALSE(error) << *error;
            scheduler.ExecuteOnMain([&, m = midi.record] {
                record = m;
                answered = true;
            });
        });
        EXPECT_TRUE(WaitFor(d, [&] { return answered.load(); }));
        return record;
    };

    // The first piece chosen as its detail page leaves it (with its cover), played to the end.
    Levels::ChooseCataloguePiece(scheduler, services.catalogue(), *midiA);
    Levels::LoadChosenPieceCover(scheduler, services.catalogue(), [](auto) {});
    ASSERT_TRUE(WaitFor(d, [&] { return IsCover(scheduler.backgroundTexture, red); }));
    d.LoadLevel(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX);
    auto onResult = [&] { return app.CurrentLevel() == GameScheduler::GAMEPLAY_RESULT_LEVEL_BUILD_INDEX; };
    ASSERT_TRUE(d.AdvanceUntil(onResult, 30));
    d.Advance(0.5f);
    GameplayResultLevelScheduler* screen = GameplayResultLevelScheduler::Current();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(IsCover(d.Find("Background").image->texture, red));
    auto colour = [&](const char* button) { return d.Find(std::string(button) + "/Text").text->color; };
    const Engine::Color white = Engine::Color::White();

    // Love: white until the service answered, then pressed; the service counts it.
    ASSERT_TRUE(d.CanClick(LOVE));
    d.Click(LOVE);
    EXPECT_EQ(colour(LOVE), white);
    ASSERT_TRUE(WaitFor(d, [&] { return colour(LOVE) == screen->loveColor; }));
    EXPECT_EQ(serviceRecord(pieces[0].hash).loveCount, 1);
    // Again: 0 is sent, the button white once taken, the service's count back to 0.
    d.Click(LOVE);
    EXPECT_EQ(screen->love, 0);
    ASSERT_TRUE(WaitFor(d, [&] { return colour(LOVE) == white; }));
    EXPECT_EQ(serviceRecord(pieces[0].hash).loveCount, 0);

    // Up, then down: the last answer decides, and the service holds the down vote.
    d.Click(UP);
    ASSERT_TRUE(WaitFor(d, [&] { return colour(UP) == screen->upColor; }));
    d.Click(DOWN);
    ASSERT_TRUE(WaitFor(d, [&] { return colour(DOWN) == screen->downColor; }));
    EXPECT_EQ(colour(UP), white);
    const auto voted = serviceRecord(pieces[0].hash);
    EXPECT_EQ(voted.voteSum, -1);
    EXPECT_EQ(voted.downCount, 1);
    EXPECT_EQ(voted.upCount, 0);
    d.Click(LOVE);
    ASSERT_TRUE(WaitFor(d, [&] { return colour(LOVE) == screen->loveColor; }));
    d.Advance(0.3f);
    d.Screenshot()->SavePng(Testing::ScreenshotPath("result-service-feedback.png"));

    // The service gone: the love is refused and logged, and the button shows what the service last took.
    server.Kill();
    auto refusals = [&] {
        std::size_t n = 0;
        for (const std::string& line : log.Lines(Systemf::LogLevel::Error))
            n += line.find("The service did not take the love") != std::string::npos;
        return n;
    };
    // The player reads it in the error banner, above the screen, unless the
    // connection's own "Offline" notice came in the same frame and took the
    // banner's place: that one tells them why.
    bool told = false;
    d.Click(LOVE);
    ASSERT_TRUE(WaitFor(
        d,
        [&] {
            const std::string banner = d.TextOf("HintBanners/ErrorBanner/Text");
            told = told || banner.starts_with("The service did not take the love back") ||
                   banner.starts_with("Offline: the service");
            return refusals() == 1 && told;
        },
        20));
    EXPECT_EQ(colour(LOVE), screen->loveColor);
    EXPECT_EQ(screen->love, 1);
    EXPECT_EQ(app.scene.root.Children().back()->name, "HintBanners");
    d.Advance(0.1f);
    d.Screenshot()->SavePng(Testing::ScreenshotPath("result-service-gone.png"));

    // Next: the second piece, its cover behind its play and its result.
    d.Click("Panel/NextButton");
    ASSERT_TRUE(d.AdvanceUntil([&] { return app.CurrentLevel() == GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX; }, 3));
    EXPECT_EQ(scheduler.midiId, "walk-b");
    EXPECT_TRUE(IsCover(scheduler.backgroundTexture, green));
    ASSERT_TRUE(d.AdvanceUntil(onResult, 30));
    d.Advance(0.5f);
    EXPECT_EQ(d.TextOf("Panel/Name"), "Walk piece B");
    EXPECT_TRUE(IsCover(d.Find("Background").image->texture, green));
    d.Screenshot()->SavePng(Testing::ScreenshotPath("result-after-next-cover.png"));

    // Random, led to the first piece: its cover comes back.
    Storage::ResourceStorage& storage = services.resourceStorage();
    std::uint64_t seed = 0;
    for (; seed < 10000; ++seed) {
        storage.SeedRandom(seed);
        if (*storage.QueryRandomMidi()->_id == "walk-a") break;
    }
    storage.SeedRandom(seed);
    d.Click("Panel/RandomButton");
    ASSERT_TRUE(d.AdvanceUntil([&] { return app.CurrentLevel() == GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX; }, 3));
    EXPECT_EQ(scheduler.midiId, "walk-a");
    EXPECT_TRUE(IsCover(scheduler.backgroundTexture, red));
    ASSERT_TRUE(d.AdvanceUntil(onResult, 30));
    d.Advance(0.5f);
    EXPECT_TRUE(IsCover(d.Find("Background").image->texture, red));
    app.NotifyQuit();
}
