// Which service the game picks, and what the player hears of it: "Offline"
// once per outage however often the retries fail.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/GameScheduler.h"
#include "app/ServiceChoice.h"
#include "app/ServiceNotices.h"
#include "net/FakeTransport.h"
#include "net/NetError.h"
#include "support/LogCapture.h"

using namespace Lumavell;
using Levels::ChooseService;
using Levels::ServiceOverrides;
using Storage::Protos::Json::V1::AppConfigProto;

TEST(ServiceChoice, TheCommandLineBeatsTheEnvironmentWhichBeatsTheSettings) {
    AppConfigProto config = AppConfigProto::CreateDefault();
    config.serviceUrl = "wss://primary.example/websocket";
    config.regionalServiceUrl = "wss://asia.example:9443/websocket";
    config.serviceCaFile = "/etc/settings-ca.pem";
    struct Case {
        std::int32_t networkEndpoint;
        ServiceOverrides overrides;
        // Null stands for no variable at all and an empty string for one set to nothing; the third
        // row shows that the empty one also leaves the choice to the settings.
        const char* environment;
        const char* host;
        const char* caFile;
    };
    // Rows run from the weakest source to the strongest. networkEndpoint 0 takes serviceUrl and 1
    // takes regionalServiceUrl; 7 also lands on the regional address. The environment replaces
    // only the address, so its row keeps the CA file of the settings, while the command line row
    // brings its own /tmp/ca.pem.
    const Case cases[] = {
        {0, {}, nullptr, "primary.example", "/etc/settings-ca.pem"},
        {1, {}, nullptr, "asia.example", "/etc/settings-ca.pem"},
        {7, {}, "", "asia.example", "/etc/settings-ca.pem"},
        {0, {}, "wss://env.example/websocket", "env.example", "/etc/settings-ca.pem"},
        {1,
         {"wss://cli.example/websocket", "/tmp/ca.pem"},
         "wss://env.example/websocket",
         "cli.example",
         "/tmp/ca.pem"},
    };
    for (const Case& c : cases) {
        config.networkEndpoint = c.networkEndpoint;
        Levels::ServiceChoice choice = ChooseService(config, c.overrides, c.environment);
        EXPECT_EQ(choice.endpoint.host, c.host);
        EXPECT_EQ(choice.caFile, c.caFile);
    }
    EXPECT_EQ(ChooseService(AppConfigProto::CreateDefault(), {}, nullptr).endpoint.Url(),
              "wss://localhost:8443/websocket");
}

TEST(ServiceChoice, ABadAddressNamesWhereItCameFrom) {
    AppConfigProto config = AppConfigProto::CreateDefault();
    config.regionalServiceUrl = "http://asia.example/websocket";
    config.networkEndpoint = 1;
    // The inner catch looks at the text, then rethrows so that EXPECT_THROW still sees the
    // NetError; without the rethrow the test would fail. The rfind from position 0 gives 0 only
    // when the message starts with the prefix that names the setting.
    EXPECT_THROW(
        {
            try {
                ChooseService(config, {}, nullptr);
            } catch (const Net::NetError& e) {
                EXPECT_EQ(std::string(e.what()).rfind("The setting regionalServiceUrl: ", 0), 0u) << e.what();
                throw;
            }
        },
        Net::NetError);
    EXPECT_THROW(ChooseService(config, {}, "wss://"), Net::NetError);
}

TEST(ServiceNotices, SaysOfflineOncePerOutageAndOnlineWhenBack) {
    Testing::LogCapture log;
    Levels::GameScheduler scheduler;
    Net::Testing::FakeTransport transport;
    Net::NetManager net(transport);
    Levels::ServiceNotices notices(scheduler, net, "wss://here:8443/websocket");
    auto offline = [&] {
        int n = 0;
        for (const std::string& line : log.Lines()) n += line.rfind("Offline: ", 0) == 0;
        return n;
    };

    net.Start();
    // Five failures with no open between them are one outage, so the count stays at 1 instead of
    // reaching 5.
    for (int attempt = 0; attempt < 5; ++attempt) {
        net.OnError(transport.LastGeneration(), "Connection refused");
        scheduler.RunMainThreadActions();
    }
    EXPECT_EQ(offline(), 1);
    // The first warning is the connection's own error, logged ahead of the Offline line.
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Warning).front().find("error Connection refused"), 0u);
    EXPECT_NE(std::find(log.Lines().begin(), log.Lines().end(),
                        Levels::ServiceNotices::OfflineText("wss://here:8443/websocket", "Connection refused")),
              log.Lines().end());

    net.OnOpen(transport.LastGeneration());
    scheduler.RunMainThreadActions();
    const auto info = log.Lines(Systemf::LogLevel::Info);
    EXPECT_NE(std::find(info.begin(), info.end(), "Online: wss://here:8443/websocket"), info.end());

    // The open above ended the first outage, so this close (1006, a WebSocket that ended without a
    // close frame) begins the second. The refused attempt after it belongs to that same outage,
    // which takes the count to 2 and not 3.
    net.OnClose(transport.LastGeneration(), 1006, "");
    net.OnError(transport.LastGeneration(), "Connection refused");
    scheduler.RunMainThreadActions();
    EXPECT_EQ(offline(), 2);
    // Each outage is a warning in the log once; its further failed attempts are only information.
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Warning).size(), 4u);  // error, Offline, closed, Offline
    net.Dispose();
}
