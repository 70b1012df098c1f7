// The settings page's service endpoint against the real lumavell-server on
// loopback: the main address leads nowhere, the regional one to the server.
// Choosing the regional endpoint on the page leaves the connection of this
// run where it is; the next start connects to the regional server and is
// on-line.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "ServerProcess.h"
#include "app/AnimationBehaviour.h"
#include "app/ApplicationServices.h"
#include "app/GameScheduler.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "engine/AudioOutput.h"
#include "engine/Driver.h"
#include "net/NetManager.h"
#include "support/TempFolder.h"
#include "support/TickUntil.h"
#include "toolkit/Log.h"

namespace {

using namespace Lumavell;
using Levels::GameScheduler;
using Levels::SongSelect::SongSelectLevelScheduler;

bool WaitFor(Engine::Driver& d, const std::function<bool()>& done, float seconds) {
    // Network answers come on their own time: frames go on while real time passes.
    return Testing::TickFramesUntil(d, done, seconds);
}

struct GameStart {
    GameStart(const std::filesystem::path& data, bool connect)
        : app(Engine::AppOptions{.width = 960, .height = 540, .headless = true}), d(app) {
        app.AddPersistent(std::make_unique<AnimationBehaviour>(app));
        game = &app.AddPersistent(std::make_unique<GameScheduler>());
        game->Attach(app);
        services = &app.AddPersistent(std::make_unique<Levels::ApplicationServices>(app, *game, data));
        // The addresses come from the settings, not from an override.
        if (connect) services->ConnectToService({}, {});
        services->Init(&output);
        SongSelectLevelScheduler::Register(app, [this] {
            Levels::SongSelect::SongSelectServices s{game, &services->catalogue(), [] {}};
            s.audioOutput = &output;
            s.settings = services;
            return s;
        });
        d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    }
    ~GameStart() { app.NotifyQuit(); }
    bool Online() {
        return services->netManager() != nullptr && services->netManager()->Status() == Net::NetStatus::ONLINE;
    }

    Engine::PulledAudioOutput output;
    Engine::Application app;
    Engine::Driver d;
    GameScheduler* game = nullptr;
    Levels::ApplicationServices* services = nullptr;
};

TEST(AppConfigPageServiceWalk, TheRegionalEndpointChosenOnThePageIsTheOneTheNextStartConnectsTo) {
    Systemf::Log::SetEcho(false);
    // The variable would choose the service itself.
    ::unsetenv(Levels::SERVICE_VARIABLE);
    Testing::TempFolder folder;
    const std::filesystem::path serverFolder = folder / "server";
    std::filesystem::create_directories(serverFolder);
    Net::Testing::ServerProcess server(LUMAVELL_SERVER_PROGRAM, serverFolder);
    server.Start();
    const std::string live = "wss://localhost:" + std::to_string(server.Port()) + "/websocket";
    const std::string nowhere = "wss://localhost:" + std::to_string(Net::Testing::ServerProcess::FreePort()) +
                                "/websocket";
    {
        GameStart first(folder / "data", false);
        first.game->appConfig.serviceUrl = nowhere;
        first.game->appConfig.regionalServiceUrl = live;
        first.game->appConfig.serviceCaFile = server.Certificate().string();
    }
    {
        GameStart second(folder / "data", true);
        ASSERT_NE(second.services->netManager(), nullptr);
        second.d.Click("ToolBar/Bar/SettingsButton");
        second.d.Advance(0.3f);
        second.d.Select("Pages/AppConfigPage/Panel/Settings/NetworkEndpoint/Control", 1);
        EXPECT_EQ(second.game->appConfig.networkEndpoint, 1);
        // This run stays with the address it started with.
        EXPECT_FALSE(WaitFor(
            second.d, [&] { return second.Online(); }, 1.5f));
    }
    GameStart third(folder / "data", true);
    EXPECT_EQ(third.game->appConfig.networkEndpoint, 1);
    EXPECT_TRUE(WaitFor(
        third.d, [&] { return third.Online(); }, 15))
        << "the regional server was not reached";
}

}  // namespace
