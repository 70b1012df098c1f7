// The application settings page in a real window (Xvfb, or SDL's offscreen
// video driver) with the real SDL audio output (the dummy driver in the
// tests): opened from the song list over the bundled catalogue, the buffer
// and rate changed on the device while the window runs, what the device
// granted shown, and the window closed with the changes saved. A screenshot
// is written to the working folder (appconfig-window.png).

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/AnimationBehaviour.h"
#include "app/ApplicationServices.h"
#include "app/GameScheduler.h"
#include "app/HintBanners.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "engine/AudioOutput.h"
#include "engine/Driver.h"
#include "engine/Texture.h"
#include "support/TempFolder.h"
#include "toolkit/Format.h"

namespace {

using Lumavell::Levels::GameScheduler;
namespace Engine = Lumavell::Engine;
using Lumavell::Levels::SongSelect::SongSelectLevelScheduler;

constexpr const char* LIST = "Pages/AppConfigPage/Panel/Settings";
constexpr const char* INFO = "Pages/AppConfigPage/Panel/AudioInfo";

TEST(AppConfigPageWindow, TheAudioDeviceIsReopenedWithTheSettingsAndTheInfoShowsWhatItGranted) {
    Lumavell::Testing::TempFolder data;
    Engine::SdlAudioOutput audio;  // outlives the application
    Engine::Application app(Engine::AppOptions{.title = "settings page test", .width = 960, .height = 540});
    Engine::Driver d(app);
    app.AddPersistent(std::make_unique<Lumavell::AnimationBehaviour>(app));
    auto& scheduler = app.AddPersistent(std::make_unique<GameScheduler>());
    scheduler.Attach(app);
    app.onLevelLoaded.Subscribe([&app](int) { Lumavell::Levels::AddHintBanners(app); });
    auto& services = app.AddPersistent(
        std::make_unique<Lumavell::Levels::ApplicationServices>(app, scheduler, data.path()));
    services.Init(&audio);
    SongSelectLevelScheduler::Register(app, [&] {
        Lumavell::Levels::SongSelect::SongSelectServices s{&scheduler, &services.catalogue(), [] {}};
        s.audioOutput = &audio;
        s.settings = &services;
        return s;
    });
    ASSERT_TRUE(audio.IsOpen()) << "no audio device (SDL_AUDIODRIVER=dummy gives one)";
    auto shown = [&](const char* name) { return d.TextOf(std::string(INFO) + "/" + name); };
    auto inForce = [&] { return audio.GetConfiguration(); };

    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    d.Advance(0.3f);
    d.Click("ToolBar/Bar/SettingsButton");
    d.Advance(0.3f);
    ASSERT_TRUE(d.IsVisible("Pages/AppConfigPage")) << d.Describe("Pages");
    const int startRate = services.audioConfig().initialAudioConfig.sampleRate;
    EXPECT_EQ(inForce().sampleRate, startRate >> 1);
    EXPECT_EQ(shown("SampleRateText"), Systemf::Format("{0:N0} Hz", inForce().sampleRate));

    d.Select(std::string(LIST) + "/AudioBuffer/Control", 1);
    d.Select(std::string(LIST) + "/SampleRate/Control", 0);
    d.Advance(0.2f);
    EXPECT_EQ(inForce().sampleRate, startRate);
    EXPECT_EQ(shown("SampleRateText"), Systemf::Format("{0:N0} Hz", inForce().sampleRate));
    EXPECT_EQ(shown("AudioBufferText"), Systemf::Format("{0:N0} Samples", inForce().bufferSize));
    EXPECT_EQ(shown("AudioDelayText"),
              Systemf::Format("{0:N1} ms ({1:N1} Hz)", 1000.0f * inForce().bufferSize / inForce().sampleRate,
                              static_cast<float>(inForce().sampleRate) / inForce().bufferSize));
    d.Screenshot()->SavePng("appconfig-window.png");
    d.Click("BackButton");
    d.Advance(0.3f);
    EXPECT_TRUE(d.IsVisible("Pages/SongSelectPage"));
    app.NotifyQuit();
    EXPECT_EQ(scheduler.appConfig.audioBufferUpscale, 1);
    EXPECT_EQ(scheduler.appConfig.sampleRateDownscale, 0);
}

}  // namespace
