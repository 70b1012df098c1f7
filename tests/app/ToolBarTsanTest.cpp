// The connection's status and identification events come on network
// threads while the song-selection level (and with it the tool bar and the
// user page) is loaded again and again on the main thread: the texts change
// only on the main thread, and an event for a bar that has gone touches nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "../net/FakeTransport.h"
#include "MemoryCatalogue.h"
#include "app/AnimationBehaviour.h"
#include "app/GameScheduler.h"
#include "app/songselect/SongSelectLevelScheduler.h"
#include "app/toolbar/TopToolBarScheduler.h"
#include "engine/Driver.h"
#include "net/NetManager.h"
#include "toolkit/Log.h"

namespace {

using namespace Lumavell;
using Levels::GameScheduler;
using Levels::SongSelect::SongSelectLevelScheduler;

TEST(ToolBarThreads, StatusAndIdentificationFromNetworkThreadsWhileTheLevelComesAndGoes) {
    Systemf::Log::SetEcho(false);
    SongSelectTest::MemoryCatalogue catalogue;
    // The connection outlives the level, as the application's services do.
    Net::Testing::FakeTransport transport;
    Net::NetManager net(transport);
    Engine::Application app(Engine::AppOptions{.width = 640, .height = 360, .headless = true});
    Engine::Driver d(app);
    app.AddPersistent(std::make_unique<AnimationBehaviour>(app));
    auto& scheduler = app.AddPersistent(std::make_unique<GameScheduler>());
    scheduler.Attach(app);
    scheduler.netManager = &net;
    scheduler.SetCredentials({"dev", "ann", "pw"});
    SongSelectLevelScheduler::Register(app, [&] {
        return Levels::SongSelect::SongSelectServices{&scheduler, &catalogue, [] {}};
    });
    d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);

    Jsonf::Object user;
    user["name"] = "ann";
    std::atomic<bool> stop{false};
    std::vector<std::thread> network;
    for (int t = 0; t < 2; ++t) {
        network.emplace_back([&, t] {
            for (int i = 0; !stop.load(); ++i) {
                net.onNetStatusChangedEvent.Invoke(static_cast<Net::NetStatus>((i + t) % 3));
                // The connection's own log-in answered: the user page takes the user from it.
                Net::NetManager::IdentifyLogin login{"ann", "pw", std::nullopt, Jsonf::Value()};
                if (i % 4 != 0) login.error = "Too many failed logins from this address; try again in a minute";
                else login.user = user;
                net.onIdentifyLoginEvent.Invoke(login);
                net.onIdentifiedEvent.Invoke(i % 2 == 0);
            }
        });
    }
    for (int reload = 0; reload < 15; ++reload) {
        d.Tick(3);
        d.LoadLevel(GameScheduler::SONG_SELECT_LEVEL_BUILD_INDEX);
    }
    stop = true;
    for (std::thread& t : network) t.join();
    d.Tick(2);
    EXPECT_EQ(d.TextOf("ToolBar/Bar/UserButton"), "ann");

    net.onNetStatusChangedEvent.Invoke(Net::NetStatus::CONNECTING);
    d.Tick(2);
    EXPECT_EQ(d.TextOf("ToolBar/Bar/RttText"), "Connecting");
    app.NotifyQuit();
    Systemf::Log::SetEcho(true);
}

}  // namespace
