// The settings page against a real audio thread (SDL's dummy driver): the
// rate and buffer reopen the device from the main thread while its thread
// renders the callback, which goes on rendering after each reopening.
// ThreadSanitizer watches the hand-overs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "MemoryCatalogue.h"
#include "app/AnimationBehaviour.h"
#include "app/AppAudioConfig.h"
#include "app/AppSettingsHost.h"
#include "app/GameScheduler.h"
#include "app/songselect/AppConfigPageScheduler.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "engine/AudioOutput.h"
#include "engine/Driver.h"
#include "toolkit/Log.h"

namespace {

using Lumavell::Levels::GameScheduler;
namespace Engine = Lumavell::Engine;
using Lumavell::Levels::SongSelect::SongSelectLevelScheduler;

// The audio half of the game's services, over the real output.
struct AudioHost final : Lumavell::Levels::AppSettingsHost {
    // The output is held by pointer and the scheduler by reference, so both must outlive the host.
    AudioHost(Engine::AudioOutput& output, GameScheduler& game) : audio(&output), game(game) {}
    std::vector<std::string> LanguageOptionNames() const override { return {}; }
    std::int32_t GetDisplayLanguageIndex() const override { return -1; }
    bool SetDisplayLanguageByIndex(std::int32_t) override { return false; }
    // The settings are read from the scheduler's appConfig at each call, so a changed value takes
    // effect without a new host.
    std::string ApplyAppAudioConfig() override { return audio.ApplyAppAudioConfig(game.appConfig); }
    void ReloadResourceBundle() override {}
    void ClearTranslationCache() override {}
    Lumavell::Levels::AppAudioConfig audio;
    GameScheduler& game;
};

TEST(AppConfigPageThreads, TheDeviceIsReopenedWhileItsThreadRenders) {
    Systemf::Log::SetEcho(false);
    // Declared before the output, so it is destroyed after it: the callback holds a reference to
    // this counter.
    std::atomic<long> buffers{0};
    // Runs on the audio thread. It shares only the atomic counter with the test, and relaxed order
    // is enough because no other data is handed over through the count.
    Engine::SdlAudioOutput output([&buffers](std::span<float> buffer) {
        buffer[0] = 0;
        buffers.fetch_add(1, std::memory_order_relaxed);
    });
    SongSelectTest::MemoryCatalogue catalogue;
    // Left empty here because the host needs the scheduler, which exists only once the application
    // does.
    std::unique_ptr<AudioHost> hostOwner;  // outlives the application's level, which points at it
    Engine::Application app(Engine::AppOptions{.width = 640, .height = 360, .headless = true});
    Engine::Driver d(app);
    app.AddPersistent(std::make_unique<Lumavell::AnimationBehaviour>(app));
    auto& scheduler = app.AddPersistent(std::make_unique<GameScheduler>());
    scheduler.Attach(app);
    scheduler.appConfig = Lumavell::Storage::Protos::Json::V1::AppConfigProto::CreateDefault();
    hostOwner = std::make_unique<AudioHost>(output, scheduler);
    AudioHost& host = *hostOwner;
    host.audio.InitAudioConfig();
    if (!output.IsOpen()) GTEST_SKIP() << "no audio device";
    host.ApplyAppAudioConfig();
    SongSelectLevelScheduler::Register(app, [&] {
        Lumavell::Levels::SongSelect::SongSelectServices s{&scheduler, &catalogue, [] {}};
        s.audioOutput = &output;
        s.settings = &host;
        return s;
    });
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    d.Click("ToolBar/Bar/SettingsButton");
    d.Advance(0.3f);
    auto& page = *SongSelectLevelScheduler::Current()->appConfigPage;
    // Succeeds once three more buffers have been rendered than at entry: from a count of 40 it
    // waits for 43. The five second limit turns a stalled device into a failed check instead of a
    // hang.
    auto rendersOn = [&] {
        const long before = buffers.load();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (buffers.load() < before + 3 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return buffers.load() >= before + 3;
    };
    for (int round = 0; round < 6; ++round) {
        // Six rounds go through each pairing of the three buffer steps with the two rate steps
        // once: (0,1), (1,0), (2,1), (0,0), (1,1), (2,0). Both values differ from the round
        // before.
        ASSERT_TRUE(page.Set("audioBufferUpscale", std::int32_t{round % 3}));
        ASSERT_TRUE(page.Set("sampleRateDownscale", std::int32_t{(round + 1) % 2}));
        // The device must be open again after this single frame.
        d.Tick();
        ASSERT_TRUE(output.IsOpen());
        EXPECT_TRUE(rendersOn()) << "round " << round;
    }
    app.NotifyQuit();
}

}  // namespace
