// The real client over loopback wss against a small test server: connect,
// identify, ping, reconnect, TLS refusals, call timeouts and a prompt stop.

#include "net/WssTransport.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ServiceClientFixture.h"
#include "net/NetError.h"
#include "net/ServiceCommands.h"

using namespace Lumavell::Net;
using namespace Lumavell::Net::Testing;
using namespace std::chrono_literals;

namespace {

// Shared ground for the tests. Each test keeps its client in a local variable of the body, so the
// client is gone before the fixture's members are. That order is needed because the client's
// events are reported into `observed`.
class WssTransportTest : public ::testing::Test {
protected:
    WssTransportTest() { Systemf::Log::SetEcho(false); }
    ~WssTransportTest() override { Systemf::Log::SetEcho(true); }

    std::string Url(std::uint16_t port, const std::string& host = "localhost") {
        return "wss://" + host + ":" + std::to_string(port) + "/websocket";
    }
    // Watches the client before starting it, so even the first status change is counted, and gives
    // it the server's own certificate file to trust. The wait uses EXPECT because gtest's ASSERT
    // macros return without a value and don't compile in a function that returns one.
    std::unique_ptr<ServiceConnection> Connected(LoopbackServer& server, ClientTimings timings = {}) {
        auto client = MakeClient(Url(server.Port()), certificate.certFile, timings);
        observed.Watch(client->Net());
        client->Start();
        EXPECT_TRUE(WaitFor([&] { return client->Net().Available(); }));
        return client;
    }

    // Must stay above `certificate`: members are initialised in the order they are declared, and
    // the certificate's initialiser uses this folder's path.
    Lumavell::Testing::TempFolder folder;
    TestCertificate certificate = MakeSelfSignedCertificate(folder.path(), {"localhost", "127.0.0.1"});
    Observed observed;
};

// Holds the outcome of one call. The callback captures `this`, so an Answer must stay at its
// address until the client has ended the call, and the tests therefore declare it before the
// client.
struct Answer {
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::optional<std::string> error;
    Jsonf::Value data;
    RpcCallback Callback() {
        return [this](std::optional<std::string> e, Jsonf::Value d) {
            {
                std::lock_guard lock(mutex);
                error = std::move(e);
                data = std::move(d);
            }
            // Counted last, after the result is stored and the lock released. A test that has seen
            // `calls == 1` can therefore read `error` and `data` knowing they are complete.
            ++calls;
        };
    }
};

}  // namespace

TEST_F(WssTransportTest, ConnectsIdentifiesAnswersCallsAndMeasuresTheLatency) {
    LoopbackServer server(certificate);
    Answer answer;  // outlives the client, which ends its call
    auto client = Connected(server, {.pingInterval = 100ms});
    NetManager& net = client->Net();

    // Becoming available doesn't mean the login has reached the server yet, so the login is waited
    // for separately. The exact count also catches a login sent twice on one connection.
    ASSERT_TRUE(WaitFor([&] { return CountContaining(server.Received(), "ClAppUserLogin") == 1; }));
    EXPECT_EQ(CountContaining(server.Received(), TEST_PASSWORD), 1);

    net.Rpc(ServiceCommands::MIDI_GET, ServiceCommands::HashArgs("0123abcd"), answer.Callback());
    ASSERT_TRUE(WaitFor([&] { return answer.calls == 1; }));
    {
        std::lock_guard lock(answer.mutex);
        EXPECT_FALSE(answer.error);
        ASSERT_NE(answer.data.Find("hash"), nullptr);
        EXPECT_EQ(*answer.data.Find("hash")->TryString(), "0123abcd");
    }

    // The open and then a pong set ONLINE.
    ASSERT_TRUE(WaitFor([&] { return observed.Count(NetStatus::ONLINE) >= 2; }));
    EXPECT_GE(CountContaining(server.Received(), "\"command\":\"ClAppPing\",\"args\":{\"time\":0}"), 1);
    // Only a range is checked, since the real round trip depends on the machine; a reading of 0 is
    // accepted because loopback can be that quick.
    EXPECT_GE(net.Rtt(), 0);
    EXPECT_LT(net.Rtt(), 1000);
    EXPECT_EQ(net.Status(), NetStatus::ONLINE);
}

TEST_F(WssTransportTest, ReconnectsAfterTheServerIsKilledAndRestartedAndAfterAClose) {
    auto server = std::make_unique<LoopbackServer>(certificate);
    const std::uint16_t port = server->Port();
    Answer pending;  // outlives the client, which ends its call
    auto client = Connected(*server);
    NetManager& net = client->Net();

    // Silences the server first, so the call below is certain to be still open when the server
    // goes away. With answers on, it could complete normally and `pending.error` would hold
    // nothing.
    server->SetAnswering(false);
    net.Rpc(ServiceCommands::PING, ServiceCommands::PingArgs(0), pending.Callback());
    ASSERT_TRUE(WaitFor([&] { return CountContaining(server->Received(), "ClAppPing") == 1; }));
    server.reset();  // killed: no goodbye

    ASSERT_TRUE(WaitFor([&] { return pending.calls == 1; }));
    EXPECT_EQ(*pending.error, CONNECTION_CLOSED);
    // Refused attempts while it is down, each waiting longer.
    ASSERT_TRUE(WaitFor([&] { return net.CurrentRetryDelay() >= 800; }));
    EXPECT_FALSE(net.Available());
    EXPECT_EQ(net.Status() == NetStatus::ONLINE, false);

    // The client's address is fixed, so the new server has to take the old port. Its record of
    // received messages starts empty, which is why one login is expected here and two after the
    // goodbye below.
    server = std::make_unique<LoopbackServer>(certificate, port);
    ASSERT_TRUE(WaitFor([&] { return net.Available() && CountContaining(server->Received(), "ClAppUserLogin") == 1; }));
    // The delay had grown to at least 800 while the server was down. A successful connection puts
    // it back to the starting value, so a later loss is retried quickly again.
    EXPECT_EQ(net.CurrentRetryDelay(), NetManager::RETRY_DELAY);

    // A server that says goodbye (close frame) is reconnected to as well.
    server->CloseSessions();
    ASSERT_TRUE(WaitFor([&] { return CountContaining(server->Received(), "ClAppUserLogin") == 2; }));
    EXPECT_EQ(server->Sessions(), 2);
    // Two connections were lost in this test, by the kill and by the goodbye, but just one report
    // may carry this text.
    EXPECT_EQ(CountContaining(observed.Errors(), "socket closed"), 1);
}

TEST_F(WssTransportTest, AnUnansweredPingGivesTheSocketUpOnceAndTheNextOneServes) {
    LoopbackServer server(certificate);
    server.SetAnswering(false);
    // The short times keep the test quick: a ping is due after 150 ms and is given up 300 ms
    // later.
    auto client = Connected(server, {.pingInterval = 150ms, .callTimeout = 300ms});
    NetManager& net = client->Net();

    // The socket still looks fine; the ping's silence gives it up, and the
    // transport closes it when the next attempt starts.
    ASSERT_TRUE(WaitFor([&] { return server.Sessions() == 2; }));
    // Answers come back only once the second session exists, so the first ping is certain to fail.
    // This must happen before the second session's own ping times out, or a second loss would
    // break the counts below.
    server.SetAnswering(true);
    ASSERT_TRUE(WaitFor([&] { return net.Available(); }));
    // Room for three ping intervals of 150 ms, so a wrongly failing ping on the new socket would
    // show up in the counts.
    std::this_thread::sleep_for(500ms);  // a few answered pings

    EXPECT_EQ(CountContaining(observed.Errors(), "ping unanswered"), 1);
    EXPECT_EQ(observed.Count(NetStatus::OFFLINE), 1);  // the old socket's close caused no second loss
    EXPECT_EQ(server.Sessions(), 2);
    EXPECT_TRUE(net.Available());
}

TEST_F(WssTransportTest, UnverifiedPeersAreRefusedBeforeThePasswordIsSent) {
    struct Case {
        const char* what;
        std::vector<std::string> certifiedNames;
        const char* host;
        bool trustTheCertificate;
        const char* reason;
    };
    // The first case fails on trust alone, as its name matches the host. The other two trust the
    // peer's certificate, so the name check is the one thing left that can refuse them.
    const Case cases[] = {
        {"a self-signed certificate the system store does not know",
         {"localhost"},
         "localhost",
         false,
         "self-signed certificate"},
        {"a certificate for another host", {"other.example"}, "localhost", true, "hostname mismatch"},
        {"an address the certificate does not name", {"localhost"}, "127.0.0.1", true, "IP address mismatch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestCertificate peer = MakeSelfSignedCertificate(folder.path(), c.certifiedNames, "peer");
        LoopbackServer server(peer);
        Observed seen;  // outlives the client, whose thread reports to it until the end
        auto client = MakeClient(Url(server.Port(), c.host), c.trustTheCertificate ? peer.certFile : "");
        seen.Watch(client->Net());
        client->Start();

        // Two failures are awaited rather than one, which shows that a refused handshake is
        // retried like any other lost connection.
        ASSERT_TRUE(WaitFor([&] { return CountContaining(seen.Errors(), "TLS handshake failed") >= 2; }));
        EXPECT_GE(CountContaining(seen.Errors(), c.reason), 1) << seen.Errors().front();
        EXPECT_GE(server.TlsHandshakesStarted(), 2);  // it was reached, and retried
        // No session opened and no message arrived, so the login with its password can't have left
        // the client.
        EXPECT_EQ(server.Sessions(), 0);
        EXPECT_TRUE(server.Received().empty());
        EXPECT_EQ(seen.Count(NetStatus::ONLINE), 0);
    }
}

TEST_F(WssTransportTest, AnUnreadableCaFileIsAClearError) {
    // One path doesn't exist; the other exists but holds the key instead of a certificate. Both
    // must fail while the client is being made, so nothing needs to listen on the port, and the
    // message must name the file.
    for (const std::filesystem::path& file : {folder / "missing.pem", certificate.keyFile}) {
        try {
            MakeClient(Url(8443), file);
            ADD_FAILURE() << "accepted " << file;
        } catch (const NetError& e) {
            EXPECT_NE(std::string(e.what()).find(file.string()), std::string::npos) << e.what();
        }
    }
}

TEST_F(WssTransportTest, ACallWithoutAnswerFailsInTimeAndTheConnectionStays) {
    LoopbackServer server(certificate);
    Answer answer;  // outlives the client, which ends its call
    auto client = Connected(server, {.callTimeout = 200ms});
    server.SetAnswering(false);
    // Taken before the call is sent, so the measured time can't come out shorter than the timeout
    // the client applied.
    auto sent = std::chrono::steady_clock::now();
    client->Net().Rpc(ServiceCommands::MIDI_GET, ServiceCommands::HashArgs("x"), answer.Callback());

    ASSERT_TRUE(WaitFor([&] { return answer.calls == 1; }, 3s));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 200ms);
    // A timed-out call ends with the same error as a lost connection. The two checks that follow
    // tell them apart: the client is still available and the server has seen a single session.
    EXPECT_EQ(*answer.error, CONNECTION_CLOSED);
    EXPECT_TRUE(client->Net().Available());
    EXPECT_EQ(server.Sessions(), 1);
}

TEST_F(WssTransportTest, DisposeIsPromptEndsEveryCallAndNothingRunsAfterIt) {
    // A peer that takes the TCP connection and then never speaks: the TLS
    // handshake would wait for the connect timeout.
    int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one; `getsockname` reads it back after
    // the bind.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Nothing ever calls `accept`. The kernel still completes TCP connections into the backlog, so
    // the client connects and then waits for a TLS reply that doesn't come.
    ASSERT_EQ(::listen(silent, 8), 0);
    socklen_t length = sizeof address;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    const std::uint16_t silentPort = ntohs(address.sin_port);

    LoopbackServer server(certificate);
    server.SetAnswering(false);
    struct Case {
        const char* what;
        std::uint16_t port;
        bool connects;
    };
    const Case cases[] = {
        {"connected with calls waiting", server.Port(), true},
        {"in a TLS handshake that never ends", silentPort, false},
        {"retrying where nothing listens", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both outlive the client, which reports to them until it is gone.
        Observed seen;
        // Held by pointer because an Answer contains a mutex and an atomic and can't be moved, and
        // because its callback keeps its address while the vector grows.
        std::vector<std::unique_ptr<Answer>> answers;
        auto client = MakeClient(Url(c.port), certificate.certFile, {.pingInterval = 10ms});
        seen.Watch(client->Net());
        client->Start();
        if (c.connects) {
            ASSERT_TRUE(WaitFor([&] { return client->Net().Available(); }));
            // The server is silent, so these 50 calls stay open until Dispose has to end them.
            for (int i = 0; i < 50; ++i) {
                answers.push_back(std::make_unique<Answer>());
                client->Net().Rpc(ServiceCommands::MIDI_GET, ServiceCommands::HashArgs("x"),
                                  answers.back()->Callback());
            }
        } else {
            // Time to get into the handshake, or into the retries, before Dispose interrupts it.
            std::this_thread::sleep_for(300ms);
        }

        auto start = std::chrono::steady_clock::now();
        client->Dispose();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        // Checked without waiting: every callback must have run by the time Dispose returns, not
        // some time afterwards.
        for (auto& answer : answers) EXPECT_EQ(answer->calls, 1);
        // A total of all reports so far. It is taken again after 100 ms, ten ping intervals, and
        // any growth means something still ran after Dispose.
        std::size_t events = seen.Errors().size() + seen.Count(NetStatus::ONLINE) + seen.Count(NetStatus::OFFLINE) +
                             seen.Count(NetStatus::CONNECTING);
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(seen.Errors().size() + seen.Count(NetStatus::ONLINE) + seen.Count(NetStatus::OFFLINE) +
                      seen.Count(NetStatus::CONNECTING),
                  events);
        for (auto& answer : answers) EXPECT_EQ(answer->calls, 1);
    }
    ::close(silent);
}
