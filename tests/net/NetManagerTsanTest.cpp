// Many threads completing, timing out and failing calls at once: every
// callback runs exactly once, whoever wins.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "FakeTransport.h"
#include "net/NetManager.h"
#include "net/PendingCalls.h"
#include "net/ServiceCommands.h"
#include "toolkit/Log.h"

using namespace Lumavell::Net;
using Lumavell::Net::Testing::FakeTransport;

namespace {

// One counter for each call, found by the call's index. The callbacks hold `this`, so the object
// has to outlive every call made with them.
struct Counters {
    explicit Counters(std::size_t n) : calls(n) {}
    RpcCallback For(std::size_t i) {
        return [this, i](std::optional<std::string>, Jsonf::Value) { calls[i].fetch_add(1); };
    }
    void ExpectEachOnce() const {
        for (std::size_t i = 0; i < calls.size(); ++i) ASSERT_EQ(calls[i].load(), 1) << "call " << i;
    }
    // Sized once in the constructor and never grown, since atomics can be neither copied nor
    // moved.
    std::vector<std::atomic<int>> calls;
};

}  // namespace

TEST(PendingCallsTsan, EveryCallEndsOnceUnderRacingCompletionTimeoutAndLoss) {
    constexpr std::size_t perThread = 2000;
    constexpr int registrars = 4;
    Counters counters(perThread * registrars);
    // Short enough for calls to fall due while the other threads are still taking and failing
    // them.
    PendingCalls pending(std::chrono::milliseconds(5));
    std::atomic<std::uint64_t> generation{1};
    pending.Open(1);
    std::atomic<bool> done{false};
    auto id = [](std::size_t i) { return "call" + std::to_string(i); };

    std::vector<std::thread> threads;
    for (int t = 0; t < registrars; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t k = 0; k < perThread; ++k) {
                // Gives each thread its own range, so no id is used twice: thread 2 at k = 5
                // registers call 4005.
                std::size_t i = t * perThread + k;
                // The generation may be closed between the load and the registration. Such a call
                // must still end exactly once.
                pending.Register(generation.load(), id(i), counters.For(i), PendingCalls::Clock::now());
            }
        });
    }
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            std::mt19937 random(t);
            while (!done) {
                std::size_t i = random() % counters.calls.size();
                // Whoever takes the callback out has to run it. A random id is often not
                // registered yet or has already ended, and then Take returns nothing.
                if (auto callback = pending.Take(id(i))) (*callback)(std::nullopt, nullptr);
                if (random() % 7 == 0) pending.Fail(id(random() % counters.calls.size()), "local");
            }
        });
    }
    threads.emplace_back([&] {
        while (!done) pending.ExpireDue(PendingCalls::Clock::now());
    });
    threads.emplace_back([&] {
        while (!done) {
            std::uint64_t old = generation.load();
            pending.FailAll(old, CONNECTION_CLOSED);
            // Published before Open, so registrars can also arrive with a generation that is not
            // open yet.
            generation = old + 1;
            pending.Open(old + 1);
            std::this_thread::yield();
        }
    });
    // The registrars end by themselves, while the other threads loop until `done`. Setting it only
    // now keeps the race going up to the last registration.
    for (int t = 0; t < registrars; ++t) threads[t].join();
    done = true;
    for (std::size_t t = registrars; t < threads.size(); ++t) threads[t].join();
    // Ends the calls that nobody took, failed or timed out. No thread is left to register more, so
    // the counts are final afterwards.
    pending.FailAll(PendingCalls::everyGeneration, CONNECTION_CLOSED);
    counters.ExpectEachOnce();
}

TEST(NetManagerTsan, CallsAcrossDropsAndAnswersEndExactlyOnce) {
    Systemf::Log::SetEcho(false);
    constexpr std::size_t perThread = 300;
    constexpr int callers = 4;
    // Declared before `net`, so the counters are still there when the manager is destroyed.
    Counters counters(perThread * callers);
    FakeTransport transport;
    NetManager::Options options;
    // Brings timeouts into the race as well, next to answers and drops.
    options.callTimeout = std::chrono::milliseconds(10);
    auto net = std::make_unique<NetManager>(transport, options);
    net->Start();
    std::atomic<bool> done{false};

    std::vector<std::thread> threads;
    for (int t = 0; t < callers; ++t) {
        threads.emplace_back([&, t] {
            // Start once the socket thread runs, so the calls meet every state.
            while (!net->Available()) std::this_thread::yield();
            for (std::size_t k = 0; k < perThread; ++k) {
                std::size_t i = t * perThread + k;
                net->Rpc(ServiceCommands::PING, ServiceCommands::PingArgs(0), counters.For(i));
                // A pause on every eighth call stretches the 300 calls over several opens and
                // drops.
                if (k % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    }
    // The service: answers what was sent, on the socket it was sent on.
    threads.emplace_back([&] {
        while (!done) {
            for (const auto& frame : transport.TakeFrames()) {
                auto request = RpcWire::ParseClientRequest(net->json, frame.text);
                // The connection may have dropped since the frame was taken. The answer then
                // arrives for an old generation, and the loss has to end the call instead.
                net->OnMessage(frame.generation, R"({"id":"s","command":"SvAppHandleRpcResponse","args":{"id":")" +
                                                     request.id + R"(","data":0}})");
            }
        }
    });
    // The socket: opens the latest attempt, and drops it with an error and a
    // close at once, from two threads.
    threads.emplace_back([&] {
        std::mt19937 random(3);
        while (!done) {
            std::uint64_t generation = transport.LastGeneration();
            // After a round without a drop this can open a generation that is already open.
            net->OnOpen(generation);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            if (random() % 2 == 0) {
                // Both threads report the loss of the same generation. The join at the end of the
                // block is needed because the lambda refers to the loop's local `generation`.
                std::thread close([&] { net->OnClose(generation, 1006, ""); });
                net->OnError(generation, "reset");
                close.join();
            }
        }
    });
    threads.emplace_back([&] {
        while (!done) net->ExpireCalls();
    });
    // The callers go first because they wait for Available, which needs the socket thread still
    // running.
    for (int t = 0; t < callers; ++t) threads[t].join();
    done = true;
    for (std::size_t t = callers; t < threads.size(); ++t) threads[t].join();
    // Fails whatever is still pending, so that each counter has its final value before the check.
    net->Dispose();
    counters.ExpectEachOnce();
    Systemf::Log::SetEcho(true);
}
