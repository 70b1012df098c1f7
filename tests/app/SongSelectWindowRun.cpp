// The road from the splash to a play and back in a real window (Xvfb, or
// SDL's offscreen video driver) on the bundled catalogue, unpacked into a
// fresh data folder: splash, albums, the Lumavell album, its song, Play (the
// piece plays itself), the result screen, Menu, and the same place again;
// Back at every page. Screenshots of the album list, a song list and a
// search are written to the working folder (songselect-*.png).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/AnimationBehaviour.h"
#include "app/ApplicationServices.h"
#include "app/GameLevels.h"
#include "app/GameScheduler.h"
#include "app/HintBanners.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "app/songselect/SongSelectPageScheduler.h"
#include "app/songselect/WelcomeLevelScheduler.h"
#include "engine/AudioOutput.h"
#include "engine/Driver.h"
#include "engine/Texture.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

namespace {

using Lumavell::Levels::GameScheduler;
namespace Engine = Lumavell::Engine;
using Lumavell::Levels::SongSelect::SongSelectLevelScheduler;

constexpr const char* LIST = "Pages/SongSelectPage/List/ScrollView/Viewport/Content";

Engine::AppOptions Window() {
    Engine::AppOptions o;
    o.title = "song selection test";
    o.width = 640;
    o.height = 360;
    o.resizable = false;
    return o;
}

TEST(SongSelectWindow, FromTheSplashToAPlayAndBackOnTheBundledCatalogue) {
    Lumavell::Testing::TempFolder data;
    // The track settings page's preview plays on a real audio thread (SDL's
    // dummy driver here), declared before the application so that it
    // outlives the page; the gameplay plays silently as before.
    Engine::SdlAudioOutput audio;
    audio.Open({48000, 512, Engine::SpeakerMode::Stereo});
    Engine::Application app(Window());
    Engine::Driver d(app);
    app.AddPersistent(std::make_unique<Lumavell::AnimationBehaviour>(app));
    auto& scheduler = app.AddPersistent(std::make_unique<GameScheduler>());
    scheduler.Attach(app);
    app.onLevelLoaded.Subscribe([&app](int) { Lumavell::Levels::AddHintBanners(app); });
    auto& services = app.AddPersistent(
        std::make_unique<Lumavell::Levels::ApplicationServices>(app, scheduler, data.path()));
    services.Init();
    Lumavell::Levels::GameLevels levels(scheduler, nullptr);
    levels.autoplay = true;
    levels.Register(app);
    Lumavell::Levels::WelcomeLevelScheduler::Register(app, "window test");
    SongSelectLevelScheduler::Register(app, [&] {
        Lumavell::Levels::SongSelect::SongSelectServices s{
            &scheduler, &services.catalogue(), [&app] { app.LoadLevel(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX); }};
        s.audioOutput = &audio;
        return s;
    });
    auto row = [&](const std::string& title) {
        Engine::Node& content = d.Find(LIST);
        for (std::size_t i = 0; i < content.ChildCount(); ++i) {
            const std::string path = std::string(LIST) + "/Item[" + std::to_string(i) + "]";
            if (content.Child(i).ActiveInHierarchy() && d.TextOf(path + "/Title") == title) return path;
        }
        ADD_FAILURE() << "no row " << title << "\n" << d.Describe(LIST);
        return std::string(LIST);
    };
    auto heading = [&] { return d.TextOf("Pages/SongSelectPage/Title"); };
    auto onMidiPage = [&] { return d.IsVisible("Pages/MidiDetailPage") && !d.IsVisible("Pages/SongSelectPage"); };

    d.LoadLevel(GameScheduler::WELCOME_LEVEL_BUILD_INDEX);
    d.Advance(3.7f);
    ASSERT_EQ(app.CurrentLevel(), GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    d.Tick(2);
    d.Screenshot()->SavePng("songselect-albums.png");

    d.Click(row("[PB] Planet Blupi") + "/Title");
    d.Advance(0.3f);
    EXPECT_EQ(heading(), "Planet Blupi");
    d.Screenshot()->SavePng("songselect-songs.png");
    d.Click("BackButton");
    d.Advance(0.3f);
    EXPECT_EQ(heading(), "");

    d.Type("Pages/SongSelectPage/Search", "Music 00");
    d.Tick(2);
    EXPECT_EQ(heading(), "Search");
    d.Screenshot()->SavePng("songselect-search.png");
    d.Widget<Engine::TextInput>("Pages/SongSelectPage/Search").SetText("");
    d.Tick();

    d.Click(row("[LV] Lumavell") + "/Title");
    d.Advance(0.3f);
    EXPECT_EQ(heading(), "Lumavell");
    const std::string song = d.TextOf(std::string(LIST) + "/Item[0]/Title");
    d.Click(std::string(LIST) + "/Item[0]/Title");
    d.Advance(0.3f);
    ASSERT_TRUE(onMidiPage()) << d.Describe("Pages");
    const std::string piece = d.TextOf("Pages/MidiDetailPage/Panel/Title");
    d.Screenshot()->SavePng("songselect-midi.png");

    // The piece's track settings, its preview running for a second.
    d.Click("Pages/MidiDetailPage/Panel/TracksButton");
    d.Advance(1.0f);
    ASSERT_TRUE(d.IsVisible("Pages/SynthConfigPage")) << d.Describe("Pages");
    d.Click("Pages/SynthConfigPage/Panel/List/Viewport/Content/Item[0]/MuteButton");
    d.Advance(0.5f);
    d.Screenshot()->SavePng("songselect-tracks.png");
    d.Click("BackButton");
    d.Advance(0.3f);
    ASSERT_TRUE(onMidiPage());
    EXPECT_FALSE(scheduler.midiSynthConfigs.synthConfigDict.empty()) << "leaving did not store the track settings";

    d.Click("Pages/MidiDetailPage/Panel/PlayButton");
    ASSERT_TRUE(
        d.AdvanceUntil([&] { return app.CurrentLevel() == GameScheduler::GAMEPLAY_RESULT_LEVEL_BUILD_INDEX; }, 60));
    EXPECT_EQ(scheduler.missCount, 0);
    d.Advance(0.5f);
    Engine::Node* menu = nullptr;
    std::function<void(Engine::Node&)> find = [&](Engine::Node& n) {
        if (n.name == "MenuButton") menu = &n;
        for (const auto& c : n.Children()) find(*c);
    };
    find(app.scene.root);
    ASSERT_NE(menu, nullptr);
    d.Click(menu->Path());
    ASSERT_TRUE(d.AdvanceUntil([&] { return app.CurrentLevel() == GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX; }, 2));
    d.Advance(0.3f);
    ASSERT_TRUE(onMidiPage());
    EXPECT_EQ(d.TextOf("Pages/MidiDetailPage/Panel/Title"), piece);
    d.Click("BackButton");
    d.Advance(0.3f);
    EXPECT_EQ(heading(), "Lumavell");
    row(song);
    d.Click("BackButton");
    d.Advance(0.3f);
    EXPECT_EQ(heading(), "");
    row("[PB] Planet Blupi");
    app.NotifyQuit();
}

}  // namespace
