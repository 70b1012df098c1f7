// The outbox's answers and connection events arrive on network threads while
// the main thread adds plays and pumps: each play leaves the outbox once it
// is acknowledged, and an outbox destroyed while answers still arrive is
// never touched by them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "FakeTransport.h"
#include "TestMainQueue.h"
#include "net/NetManager.h"
#include "net/TrialOutbox.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

using namespace Lumavell::Net;
using Lumavell::Net::Testing::FakeTransport;

namespace {

using Lumavell::Net::Testing::MainQueue;

}  // namespace

TEST(TrialOutboxTsan, AnswersFromTheNetworkThreadWhileTheMainThreadAddsAndPumps) {
    Systemf::Log::SetEcho(false);
    Lumavell::Testing::TempFolder temp;
    FakeTransport transport;
    NetManager::Options options;
    options.identity = [] { return NetManager::Identity{"ann", "pw", "device-1"}; };
    NetManager net(transport, options);
    MainQueue queue;
    auto outbox = std::make_unique<TrialOutbox>(temp / "Outbox",
                                                [&](std::function<void()> action) { queue.Post(std::move(action)); });
    outbox->Attach(&net);
    net.Start();

    std::atomic<bool> stop{false};
    // The socket's thread: opens, answers every request, pings, drops the
    // connection now and then.
    std::thread network([&] {
        int round = 0;
        net.OnOpen(transport.LastGeneration());
        while (!stop) {
            for (const auto& frame : transport.TakeFrames()) {
                const auto request = RpcWire::ParseClientRequest(net.json, frame.text);
                net.OnMessage(frame.generation,
                              R"({"id":"s","command":"SvAppHandleRpcResponse","args":{"id":")" + request.id + "\"}}");
            }
            if (++round % 200 == 0) {
                net.OnClose(transport.LastGeneration(), 1006, "");
                net.OnOpen(transport.LastGeneration());
            } else if (round % 50 == 0) {
                net.Ping();
            }
            std::this_thread::yield();
        }
    });
    constexpr int plays = 60;
    for (int i = 0; i < plays; ++i) {
        Trial trial;
        trial.hash = "0123456789abcdef0123456789abcdef";
        trial.score = i;
        outbox->Add(trial);
        queue.Run();
    }
    // Until the acknowledgements are in, however slowly the network thread
    // is scheduled (a count of yields is over in a few ms on an idle core).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!outbox->Waiting().empty() && std::chrono::steady_clock::now() < deadline) {
        queue.Run();
        std::this_thread::yield();
    }
    EXPECT_TRUE(outbox->Waiting().empty());

    // Quit while the network thread still answers.
    outbox->Add(Trial{false, "0123456789abcdef0123456789abcdef"});
    outbox.reset();
    queue.Run();
    stop = true;
    network.join();
    queue.Run();
    Systemf::Log::SetEcho(true);
}
