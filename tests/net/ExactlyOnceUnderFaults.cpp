// Every callback exactly once while the service dies under the calls: 1000
// calls from four threads while a real lumavell-server process is killed
// (SIGKILL, no goodbye) and started again 20 times. Each call ends once,
// answered, "Not available" or "Connection closed", and the client comes
// back after every restart.
//
// The faults keep pace with the client rather than with the clock: each
// server stays up for a while counted from the client's first answered call
// on it, and the calls are spread over the restarts. (Counting from when
// the server listens left a loaded machine no time to reconnect, shake hands
// and log in before the next kill: no call answered at all.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <random>

#include "ServerProcess.h"
#include "ServiceClientFixture.h"
#include "net/ServiceCommands.h"

using namespace Lumavell::Net;
using namespace Lumavell::Net::Testing;
using namespace std::chrono_literals;

namespace {

// A ping of its own answered, retried until `limit`: the service is serving
// this client again. It asks only while connected (a call made offline would
// hurry the reconnect under test). The state outlives a wait that gives up.
bool AnsweredAgain(ServiceConnection& client, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (!client.Net().Available()) {
            std::this_thread::sleep_for(5ms);
            continue;
        }
        auto state = std::make_shared<std::atomic<int>>(0);  // 1 answered, 2 failed
        client.Net().Rpc(ServiceCommands::PING, ServiceCommands::PingArgs(0),
                         [state](std::optional<std::string> error, Jsonf::Value) { *state = error ? 2 : 1; });
        if (WaitFor([&] { return state->load() != 0; }, limit) && state->load() == 1) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

std::filesystem::path ServerProgram() {
    if (const char* given = std::getenv("LUMAVELL_SERVER_PROGRAM"); given != nullptr && *given != '\0') return given;
    return LUMAVELL_SERVER_PROGRAM;
}

}  // namespace

TEST(ExactlyOnceUnderFaults, AThousandCallsWhileTheServerIsKilledTwentyTimes) {
    Systemf::Log::SetEcho(false);
    Lumavell::Testing::TempFolder folder;
    ServerProcess server(ServerProgram(), folder.path());
    server.Start();
    ASSERT_FALSE(server.Certificate().empty());

    constexpr int threads = 4;
    constexpr int perThread = 250;
    constexpr int kills = 20;
    // What the client reports to outlives it (an early return disposes it last).
    std::vector<std::atomic<int>> calls(threads * perThread);
    std::atomic<int> answered{0}, notAvailable{0}, closed{0}, other{0};
    Observed observed;
    std::atomic<int> opens{0};  // one per connection
    auto client = MakeClient("wss://localhost:" + std::to_string(server.Port()) + "/websocket", server.Certificate(),
                             {.pingInterval = 250ms, .callTimeout = 5s});
    observed.Watch(client->Net());
    client->Net().onNetStatusChangedEvent.Subscribe([&, last = NetStatus::OFFLINE](NetStatus status) mutable {
        if (status == NetStatus::ONLINE && last != NetStatus::ONLINE) ++opens;
        last = status;
    });
    client->Start();
    ASSERT_TRUE(WaitFor([&] { return client->Net().Available(); }));

    std::atomic<bool> faultsDone{false};
    std::atomic<int> comebacks{0};  // restarts the client is served after

    std::thread faults([&] {
        std::mt19937 random(15);
        for (int k = 0; k < kills; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + random() % 250));
            server.Kill();
            std::this_thread::sleep_for(std::chrono::milliseconds(random() % 200));
            server.Start();
            if (AnsweredAgain(*client, 30s)) ++comebacks;
        }
        faultsDone = true;
    });
    std::vector<std::thread> callers;
    for (int t = 0; t < threads; ++t) {
        callers.emplace_back([&, t] {
            for (int k = 0; k < perThread; ++k) {
                const int i = t * perThread + k;
                // No further ahead of the restarts than their share of calls.
                WaitFor([&] { return faultsDone || comebacks.load() >= k * kills / perThread; }, 60s);
                client->Net().Rpc(ServiceCommands::PING, ServiceCommands::PingArgs(0),
                                  [&, i](std::optional<std::string> error, Jsonf::Value) {
                                      calls[i].fetch_add(1);
                                      if (!error) ++answered;
                                      else if (*error == NOT_AVAILABLE) ++notAvailable;
                                      else if (*error == CONNECTION_CLOSED) ++closed;
                                      else ++other;
                                  });
                // About 12 calls of each thread in 350 ms, for each restart.
                std::this_thread::sleep_for(28ms);
            }
        });
    }
    for (auto& caller : callers) caller.join();
    faults.join();

    auto ended = [&] {
        int sum = 0;
        for (auto& c : calls) sum += c.load() > 0;
        return sum == static_cast<int>(calls.size());
    };
    EXPECT_TRUE(WaitFor(ended, 10s));
    EXPECT_EQ(comebacks.load(), kills);
    // Back after the last restart.
    EXPECT_TRUE(WaitFor([&] { return client->Net().Available(); }, 15s));
    client->Dispose();

    for (std::size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i].load(), 1) << "call " << i;
    EXPECT_EQ(answered + notAvailable + closed + other, threads * perThread);
    // How many find the service up depends on the machine; that some do, on
    // new connections, is the point.
    EXPECT_GE(answered.load(), 50);
    EXPECT_GE(opens.load(), kills + 1);
    RecordProperty("answered", answered.load());
    RecordProperty("notAvailable", notAvailable.load());
    RecordProperty("connectionClosed", closed.load());
    RecordProperty("opens", opens.load());
    std::printf("answered %d, not available %d, connection closed %d, other %d; %d connections\n", answered.load(),
                notAvailable.load(), closed.load(), other.load(), opens.load());
    Systemf::Log::SetEcho(true);
}
