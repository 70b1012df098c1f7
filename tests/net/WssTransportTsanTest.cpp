// The real transport under threads: callers on several threads, the server
// closing the sessions under them, pings and timeouts on the network
// thread, and Dispose in the middle of it all. Every callback runs once.

#include <gtest/gtest.h>

#include "ServiceClientFixture.h"
#include "net/ServiceCommands.h"

using namespace Lumavell::Net;
using namespace Lumavell::Net::Testing;
using namespace std::chrono_literals;

TEST(WssTransportTsan, CallsFromManyThreadsWhileSessionsCloseEndOnceEach) {
    Systemf::Log::SetEcho(false);
    Lumavell::Testing::TempFolder folder;
    TestCertificate certificate = MakeSelfSignedCertificate(folder.path(), {"localhost"});
    LoopbackServer server(certificate);
    // What the client reports to outlives it (an early return disposes it last).
    constexpr int threads = 4;
    constexpr int perThread = 300;
    std::vector<std::atomic<int>> calls(threads * perThread);
    std::atomic<int> lastCalls{0};
    std::optional<std::string> lastError;
    Observed observed;
    auto client = MakeClient("wss://localhost:" + std::to_string(server.Port()) + "/websocket", certificate.certFile,
                             {.pingInterval = 20ms, .callTimeout = 3s, .expiryTick = 5ms});
    observed.Watch(client->Net());
    client->Start();
    ASSERT_TRUE(WaitFor([&] { return client->Net().Available(); }));

    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            for (int k = 0; k < perThread; ++k) {
                // Spread over the closes: some calls wait, some find no connection.
                int i = t * perThread + k;
                client->Net().Rpc(ServiceCommands::MIDI_GET, ServiceCommands::HashArgs(std::to_string(i)),
                                  [&, i](std::optional<std::string>, Jsonf::Value) { calls[i].fetch_add(1); });
                if (k % 10 == 0) std::this_thread::sleep_for(5ms);
            }
        });
    }
    std::thread closer([&] {
        for (int i = 1; i <= 3; ++i) {
            WaitFor([&] { return server.Sessions() == i; });
            std::this_thread::sleep_for(10ms);
            server.CloseSessions();
        }
    });
    for (auto& caller : callers) caller.join();
    closer.join();

    // The calls above may all meet a closed or reconnecting session when the
    // machine is slow (each session lives about 10 ms), so the proof that the
    // client still answers is a call on the session opened after the last
    // close, waited for rather than timed.
    ASSERT_TRUE(WaitFor([&] { return server.Sessions() >= 4 && client->Net().Available(); }))
        << "sessions " << server.Sessions();
    client->Net().Rpc(ServiceCommands::MIDI_GET, ServiceCommands::HashArgs("last"),
                      [&](std::optional<std::string> error, Jsonf::Value) {
                          lastError = std::move(error);
                          lastCalls.fetch_add(1);
                      });
    ASSERT_TRUE(WaitFor([&] { return lastCalls.load() == 1; }));
    EXPECT_EQ(lastError, std::nullopt);
    client->Dispose();

    for (std::size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i].load(), 1) << "call " << i;
    EXPECT_EQ(lastCalls.load(), 1);
    EXPECT_GE(server.Sessions(), 4);
    Systemf::Log::SetEcho(true);
}
