// The detail page without a service: the header from the catalogue, the
// cover cut to its frame and the blurred cover behind the level (kept for
// the play), the song's other arrangements, and switching between them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MemoryCatalogue.h"
#include "app/AnimationBehaviour.h"
#include "app/GameScheduler.h"
#include "app/songselect/MidiDetailPageScheduler.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "engine/Driver.h"
#include "music/MidiFixture.h"
#include "net/webcache/WebCache.h"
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

constexpr const char* PAGE = "Pages/MidiDetailPage/Panel";

// The picture is 300 by 200 on purpose: being wider than high, it can only pass the later check
// for equal sides if it was cut.
std::string Jpeg(Engine::Color32 colour) {
    std::vector<std::uint8_t> bytes = Engine::Texture(300, 200, colour).EncodeJpeg();
    return std::string(bytes.begin(), bytes.end());
}

// Different keys give different bytes, so the two arrangements are not the same file.
std::vector<std::uint8_t> Piece(std::uint8_t key) {
    MidiFixture::Bytes events{0x00, 0x90, key, 100, 0x83, 0x00, 0x80, key, 0, 0x00, 0xFF, 0x2F, 0x00};
    return MidiFixture::File(0, 480, {events});
}

TEST(MidiDetailPage, HeaderCoversAndSwitchingArrangements) {
    Systemf::Log::SetEcho(false);
    Lumavell::Testing::TempFolder data;
    Lumavell::Testing::LoopbackHttpServer server;
    server.Set("/cover.jpg", {.body = Jpeg({220, 60, 60, 255})});
    server.Set("/blur.jpg", {.body = Jpeg({60, 200, 90, 255})});
    MemoryCatalogue catalogue;
    // The album, author and description hold markup, and the checks below expect each of them to
    // be shown letter for letter.
    catalogue.albums.push_back({"album", "<b>Album", std::nullopt, "2020-01-01", ""});
    catalogue.songs.push_back({"song", "album", "Song", 1, std::nullopt});
    catalogue.midis.push_back({"m1", "song", "First", "Uploader", "Album", "Song"});
    // A name of blanks and no uploader, for the fallback texts in the list.
    catalogue.midis.push_back({"m2", "song", "  ", std::nullopt, "Album", "Song"});
    catalogue.bytes["m1"] = Piece(60);
    catalogue.bytes["m2"] = Piece(62);
    CatalogueMidiDetail first;
    first.authorName = "Composer <i>X";
    first.coverUrl = server.Url("/cover.jpg");
    first.coverBlurUrl = server.Url("/blur.jpg");
    first.status = "approved";
    first.desc = "<size=999>long";
    first.trialCount = 1234;
    first.avgAccuracy = 0.5;
    catalogue.details["m1"] = first;
    // A record that exists but is empty: no author and no cover addresses, unlike an arrangement
    // with no record at all, for which the catalogue returns nothing.
    catalogue.details["m2"] = CatalogueMidiDetail{};

    // Declared after the server and the catalogue, so it is destroyed before them and its level
    // never outlives the data it reads.
    Engine::Application app(Engine::AppOptions{.width = 960, .height = 540, .headless = true});
    Engine::Driver d(app);
    app.AddPersistent(std::make_unique<Lumavell::AnimationBehaviour>(app));
    auto& scheduler = app.AddPersistent(std::make_unique<GameScheduler>());
    scheduler.Attach(app);
    Net::WebCache::Options options;
    options.rootPath = data / "WebCache";
    // Results of downloads go through the scheduler's queue, so they are handled on the main
    // thread, between frames.
    options.postToMain = [&scheduler](std::function<void()> action) { scheduler.ExecuteOnMain(std::move(action)); };
    app.AddPersistent(std::make_unique<Net::WebCache>(options));
    // The selection is set before the level loads, and the level is then expected to open straight
    // on the page of m1.
    scheduler.uiState.selectedAlbumId = "album";
    scheduler.uiState.selectedSongId = "song";
    scheduler.uiState.selectedMidiId = "m1";
    // The services are handed over by a callback that captures local variables by reference, so
    // those must live as long as the level can be loaded. The play action is empty because this
    // test never starts a play.
    SongSelectLevelScheduler::Register(app, [&] {
        return Lumavell::Levels::SongSelect::SongSelectServices{&scheduler, &catalogue, [] {}};
    });
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    d.Advance(0.4f);
    ASSERT_TRUE(d.IsVisible("Pages/MidiDetailPage"));

    const std::string p(PAGE);
    // The escapes are the UTF-8 bytes of the bullet between album and song.
    EXPECT_EQ(d.TextOf(p + "/Source"), "<b>Album \xE2\x80\xA2 Song");
    EXPECT_EQ(d.TextOf(p + "/Title"), "First");
    EXPECT_EQ(d.TextOf(p + "/Artist"), "by Composer <i>X");  // the author record before the uploader's name
    EXPECT_EQ(d.TextOf(p + "/Status"), "approved");
    EXPECT_EQ(d.TextOf(p + "/DescGroup/Text"), "<size=999>long");
    // The count of 1234 is shown with a thousands separator; further down, the stored fraction 0.5
    // appears as 50.00%.
    EXPECT_NE(d.TextOf(p + "/Statistics").find("1,234"), std::string::npos);
    EXPECT_EQ(d.TextOf(p + "/MidiList/Item[0]/Title"), "First");
    // Blanks count as no name, so the list falls back to Unknown, and the missing uploader does
    // the same on the next line.
    EXPECT_EQ(d.TextOf(p + "/MidiList/Item[1]/Title"), "Unknown");
    EXPECT_EQ(d.TextOf(p + "/MidiList/Item[1]/Line1"), "by Unknown");
    EXPECT_NE(d.TextOf(p + "/MidiList/Item[0]/Line2").find("50.00%"), std::string::npos);

    Engine::Node& cover = d.Find(p + "/Cover");
    Engine::Node& background = d.Find("Background");
    // The pictures arrive in real time from a server, so the test waits for the condition instead
    // of a fixed number of frames. Both are needed before the checks and the screenshot.
    ASSERT_TRUE(Lumavell::Testing::TickUntil(d, [&] { return cover.image->texture && background.image->texture; }));
    EXPECT_EQ(cover.image->texture->Width(), cover.image->texture->Height());  // cut square to its frame
    // The scheduler outlives the level, so the texture it holds is still there once the play has
    // replaced this page.
    EXPECT_EQ(scheduler.backgroundTexture, background.image->texture);
    d.Screenshot()->SavePng(Lumavell::Testing::ScreenshotPath("midi-detail-covers.png"));

    // Its web page is on the service's site, over https.
    std::vector<std::string> opened;
    // Replaced after the level has loaded, because the page belongs to the level. It records the
    // address instead of opening it, and reports success.
    SongSelectLevelScheduler::Current()->midiDetailPage->openUrl = [&](std::string_view url) {
        opened.emplace_back(url);
        return true;
    };
    // The page's address is derived from this one: wss becomes https, the host and port 8443 are
    // kept, and /websocket gives way to /midis/ and the arrangement's id.
    scheduler.appConfig.serviceUrl = "wss://play.example.org:8443/websocket";
    d.Click(p + "/OpenLinkButton");
    EXPECT_EQ(opened, std::vector<std::string>{"https://play.example.org:8443/midis/m1"});

    // The other arrangement: its own header, no pictures, none kept for the play.
    d.Click(p + "/MidiList/Item[1]");
    d.Advance(0.2f);
    EXPECT_EQ(scheduler.uiState.selectedMidiId, "m2");
    EXPECT_EQ(d.TextOf(p + "/Title"), "Unknown");
    // With an empty record the header has no name after "by", whereas the list row for the same
    // arrangement says Unknown.
    EXPECT_EQ(d.TextOf(p + "/Artist"), "by ");
    // m2 has no cover addresses, so nothing new will load over the old pictures: they have to be
    // cleared outright. The scheduler's copy must go too, or a play of m2 would have m1's picture
    // behind it.
    EXPECT_EQ(cover.image->texture, nullptr);
    EXPECT_EQ(background.image->texture, nullptr);
    EXPECT_EQ(scheduler.backgroundTexture, nullptr);
    EXPECT_TRUE(d.IsVisible(p + "/MidiList/Item[0]"));  // the list stays
    app.NotifyQuit();
    Systemf::Log::SetEcho(true);
}

}  // namespace
