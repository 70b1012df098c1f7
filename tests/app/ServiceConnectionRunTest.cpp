// The game's services connecting to a service on loopback: in the
// background, with the run's identity read at every connect, and disposed on
// quit so that nothing of the network runs after it.

#include <gtest/gtest.h>

#include "LoopbackServer.h"
#include "ServiceClientFixture.h"
#include "app/ApplicationServices.h"
#include "app/GameScheduler.h"
#include "engine/Application.h"
#include "support/TempFolder.h"

using namespace Lumavell;
using Net::Testing::CountContaining;
using Net::Testing::WaitFor;

TEST(ApplicationServicesOnline, ConnectsWithTheRunsIdentityAndIsDisposedOnQuit) {
    Systemf::Log::SetEcho(false);
    Testing::TempFolder folder;
    Net::Testing::TestCertificate certificate = Net::Testing::MakeSelfSignedCertificate(folder.path(), {"localhost"});
    Net::Testing::LoopbackServer server(certificate);
    Engine::Application app(Engine::AppOptions{.width = 320, .height = 180, .headless = true});
    auto& scheduler = app.AddPersistent(std::make_unique<Levels::GameScheduler>());
    auto& services = app.AddPersistent(std::make_unique<Levels::ApplicationServices>(app, scheduler, folder / "data"));
    services.ConnectToService(
        {"wss://localhost:" + std::to_string(server.Port()) + "/websocket", certificate.certFile.string()});
    services.Init();
    ASSERT_NE(scheduler.netManager, nullptr);
    Net::NetManager& net = *scheduler.netManager;

    // No user yet: the device introduces itself.
    const std::string deviceId = scheduler.GetCredentials().deviceId;
    ASSERT_TRUE(WaitFor([&] { return CountContaining(server.Received(), "\"deviceId\":\"" + deviceId + "\"") == 1; }));
    EXPECT_EQ(CountContaining(server.Received(), "ClAppHandshake"), 1);

    // A login made meanwhile is who the next connection says it is.
    scheduler.SetCredentials({deviceId, "ann", "the-password"});
    server.CloseSessions();
    ASSERT_TRUE(WaitFor([&] { return CountContaining(server.Received(), "ClAppUserLogin") == 1; }));
    EXPECT_EQ(CountContaining(server.Received(), "the-password"), 1);

    // The calls of the screens go over the same connection, telling this build.
    ASSERT_NE(scheduler.serviceCalls, nullptr);
    scheduler.serviceCalls->ClAppCheckVersion({});
    ASSERT_TRUE(WaitFor([&] {
        return CountContaining(server.Received(),
                               R"("command":"ClAppCheckVersion","args":{"version":")" LUMAVELL_TEST_VERSION
                               R"(","platform":"android","runtime":"linuxplayer"})") == 1;
    }));

    app.NotifyQuit();
    EXPECT_TRUE(net.IsDisposed());
    const std::size_t frames = server.Received().size();
    int answered = 0;
    net.Rpc("ClAppPing", Jsonf::Value(nullptr), [&](std::optional<std::string>, Jsonf::Value) { ++answered; });
    EXPECT_EQ(answered, 1);  // "Not available" at once, nothing sent
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(server.Received().size(), frames);
    Systemf::Log::SetEcho(true);
}
