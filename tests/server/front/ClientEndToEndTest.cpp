// The game's own connection (ServiceConnection: NetManager over WssTransport)
// against the front on loopback: it verifies the development certificate,
// logs in on connect, answers the key agreement, and its SecureRpc envelopes
// are opened and answered; after the service restarts it reconnects and is
// asked for a fresh key.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "StubService.h"
#include "net/ServiceCommands.h"
#include "net/ServiceConnection.h"
#include "server/front/DevCertificate.h"
#include "server/front/ServiceFront.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

namespace Lumavell::Server::Front {
namespace {

using namespace std::chrono_literals;

struct Result {
    std::optional<std::string> error;
    std::string data;  // compact JSON
};

template <class Call>
Result Await(Call call) {
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    call([promise](std::optional<std::string> error, Jsonf::Value data) {
        promise->set_value({std::move(error), Jsonf::JsonContext().Stringify(data)});
    });
    if (future.wait_for(10s) != std::future_status::ready) return {"no callback within 10 s", ""};
    return future.get();
}

bool WaitFor(const std::function<bool()>& condition) {
    auto until = std::chrono::steady_clock::now() + 15s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

class ClientEndToEndTest : public ::testing::Test {
protected:
    ClientEndToEndTest() {
        Systemf::Log::SetEcho(false);
        files = EnsureDevCertificate(folder.path());
        handler.users["ann"] = "pw";
    }
    ~ClientEndToEndTest() override { Systemf::Log::SetEcho(true); }

    std::unique_ptr<ServiceFront> MakeFront(std::uint16_t port) {
        FrontOptions options;
        options.address = "127.0.0.1";
        options.port = port;
        options.certificate = files.certificate;
        options.key = files.key;
        auto front = std::make_unique<ServiceFront>(options, handler, site);
        front->Start();
        return front;
    }

    Lumavell::Testing::TempFolder folder;
    CertificateFiles files;
    Testing::StubHandler handler;
    Testing::StubSite site;
};

TEST_F(ClientEndToEndTest, LoginHandshakeSecureCallsAndReconnectAfterRestart) {
    auto front = MakeFront(0);
    const std::uint16_t port = front->Port();
    Net::WssTransport::Options transport;
    transport.endpoint = Net::ParseServiceUrl("wss://localhost:" + std::to_string(port) + "/websocket", "test");
    transport.caFile = files.certificate;
    Net::NetManager::Options netOptions;
    netOptions.identity = [] { return Net::NetManager::Identity{"ann", "pw", "device-1"}; };
    Net::ServiceConnection connection(transport, netOptions);
    Net::NetManager& net = connection.Net();
    connection.Start();
    ASSERT_TRUE(WaitFor([&] { return net.Available() && net.HasSecureKey(); }));

    // The login sent on connect set the caller before this call ran.
    Result who = Await([&](auto callback) { net.Rpc("WhoAmI", nullptr, callback); });
    EXPECT_EQ(who.error, std::nullopt);
    EXPECT_EQ(who.data, R"("ann@127.0.0.1")");

    Jsonf::Object args;
    args.Set("text", Jsonf::Value("<b>\"sealed\"</b> & é"));
    Jsonf::Value echoArgs(std::move(args));
    Result sealed = Await([&](auto callback) { net.SecureRpc("Echo", echoArgs, callback); });
    EXPECT_EQ(sealed.error, std::nullopt);
    EXPECT_EQ(sealed.data, R"({"text":"<b>\"sealed\"</b> & é"})");

    Result unknown = Await([&](auto callback) { net.SecureRpc("ClAppNoSuch", nullptr, callback); });
    EXPECT_EQ(unknown.error, "Unknown command ClAppNoSuch");

    // The service goes away and comes back on the same port.
    front.reset();
    ASSERT_TRUE(WaitFor([&] { return !net.Available(); }));
    front = MakeFront(port);
    ASSERT_TRUE(WaitFor([&] { return net.Available(); }));
    // The client keeps its old key across the reconnect, but the new
    // connection agrees a new one. The service asks first thing, so once a
    // plain answer has come back the client has answered the key agreement
    // ahead of anything it sends next.
    EXPECT_EQ(Await([&](auto callback) { net.Rpc("ClAppPing", Net::ServiceCommands::PingArgs(6), callback); }).data,
              "6");
    Result ping = Await(
        [&](auto callback) { net.SecureRpc("ClAppPing", Net::ServiceCommands::PingArgs(7), callback); });
    EXPECT_EQ(ping.error, std::nullopt);
    EXPECT_EQ(ping.data, "7");
    connection.Dispose();
}

}  // namespace
}  // namespace Lumavell::Server::Front
