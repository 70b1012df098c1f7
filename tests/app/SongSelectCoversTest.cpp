// Album covers in the song browser come from the catalogue's cover addresses
// through the web cache, cut to the row's cover frame; an album without one,
// or whose cover does not download, keeps the placeholder.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MemoryCatalogue.h"
#include "app/AnimationBehaviour.h"
#include "app/GameScheduler.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "engine/Driver.h"
#include "net/webcache/WebCache.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/ScreenshotPath.h"
#include "support/TempFolder.h"
#include "support/TickUntil.h"

namespace {

using namespace SongSelectTest;
using Lumavell::Levels::GameScheduler;
namespace Engine = Lumavell::Engine;
namespace Net = Lumavell::Net;
using Lumavell::Levels::SongSelect::SongSelectLevelScheduler;

// Runs a loopback web server, a catalogue in memory and a headless application, loads the song
// browser level and reads back the pixels of its row images. A cover address goes from the
// catalogue to the web cache, which posts its actions to GameScheduler to run on the main thread,
// so the driver has to be ticked until the images turn up. The rows cover three cases: an address
// the server answers, one it does not know, and none at all.
constexpr const char* LIST = "Pages/SongSelectPage/List/ScrollView/Viewport/Content";

// One flat colour, so that a single middle pixel can stand for the whole picture, and wider than
// tall, so that the cut to a square has something to take off.
std::string Jpeg(Engine::Color32 colour) {
    std::vector<std::uint8_t> bytes = Engine::Texture(300, 200, colour).EncodeJpeg();
    return std::string(bytes.begin(), bytes.end());
}

TEST(SongSelectCovers, AlbumRowsShowTheirCoversCutToTheFrame) {
    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder data;
    // Locals are destroyed in reverse order, so the folder, the server and the catalogue outlive
    // the application that uses them.
    Lumavell::Testing::LoopbackHttpServer server;
    const Engine::Color32 colours[] = {{220, 60, 60, 255}, {60, 200, 90, 255}, {70, 110, 230, 255}};
    MemoryCatalogue catalogue;
    for (int a = 0; a < 5; ++a) {
        const std::string id = "album" + std::to_string(a);
        std::string cover;
        if (a < 3) {
            server.Set("/covers/" + id + ".jpg", {.body = Jpeg(colours[a])});
            cover = server.Url("/covers/" + id + ".jpg");
        } else if (a == 3) {
            cover = server.Url("/covers/missing.jpg");
        }
        catalogue.albums.push_back({id, "Album " + std::to_string(a), std::nullopt, "2020-01-01", cover});
    }

    Engine::Application app(Engine::AppOptions{.width = 960, .height = 540, .headless = true});
    Engine::Driver driver(app);
    app.AddPersistent(std::make_unique<Lumavell::AnimationBehaviour>(app));
    auto& scheduler = app.AddPersistent(std::make_unique<GameScheduler>());
    scheduler.Attach(app);
    Net::WebCache::Options options;
    options.rootPath = data / "WebCache";
    options.postToMain = [&scheduler](std::function<void()> action) { scheduler.ExecuteOnMain(std::move(action)); };
    app.AddPersistent(std::make_unique<Net::WebCache>(options));
    SongSelectLevelScheduler::Register(app, [&] {
        return Lumavell::Levels::SongSelect::SongSelectServices{&scheduler, &catalogue, [] {}};
    });
    driver.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);

    auto cover = [&](int row) -> Engine::Image& {
        return *driver.Find(std::string(LIST) + "/Item[" + std::to_string(row) + "]/Cover").image;
    };
    // Waits for the request for missing.jpg as well as the three textures; otherwise the check of
    // row 3 could pass before its download was even tried.
    ASSERT_TRUE(Lumavell::Testing::TickUntil(driver, [&] {
        return cover(0).texture && cover(1).texture && cover(2).texture && server.Requests("/covers/missing.jpg");
    }));
    // A request seen by the server is not yet an answer handled by the application, so row 3 gets
    // a little more time.
    driver.Advance(0.2f);
    for (int row = 0; row < 3; ++row) {
        const Engine::Texture& shown = *cover(row).texture;
        EXPECT_EQ(shown.Width(), 200) << row;  // the middle of 300 x 200, square like the frame
        EXPECT_EQ(shown.Height(), 200) << row;
        EXPECT_EQ(shown.GetPixel(0, 0).a, 0) << row;  // rounded corners
        const Engine::Color32 middle = shown.GetPixel(100, 100);
        // JPEG is lossy, so a channel may be a few steps off: 220 may read back as 214 to 226.
        EXPECT_NEAR(middle.r, colours[row].r, 6) << row;
        EXPECT_NEAR(middle.b, colours[row].b, 6) << row;
    }
    EXPECT_EQ(cover(3).texture, nullptr);  // its cover is missing
    EXPECT_EQ(cover(4).texture, nullptr);  // it has none
    driver.Screenshot()->SavePng(Lumavell::Testing::ScreenshotPath("songselect-covers.png"));
    // A cover that does not download must not be logged as an error.
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Error), std::vector<std::string>{});
    app.NotifyQuit();
}

}  // namespace
