/*
 * Sets out the rules of the queue through which other threads hand work to the main thread.
 * RunPending runs on the caller's thread what was queued when it began and returns the number of
 * actions run; whatever is posted meanwhile waits for the next call. Clear reaches into a running
 * batch too, and an action that throws does not hold up those behind it. The last two tests use
 * real threads, to show that a post does not wait for a running action and that none is lost.
 */
#include "app/MainThreadQueue.h"
#include "toolkit/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/LogCapture.h"

using Lumavell::MainThreadQueue;

TEST(MainThreadQueue, RunsInOrderAndDefersWhatActionsQueue) {
    MainThreadQueue queue;
    std::vector<std::string> ran;
    queue.Post([&] { ran.push_back("a"); });
    queue.Post([&] {
        ran.push_back("b");
        queue.Post([&] { ran.push_back("queued by b"); });
    });
    queue.Post([&] { ran.push_back("c"); });
    // Three, not four: b's own post came after the batch was taken. Otherwise an action that keeps
    // queueing itself would keep RunPending from returning.
    EXPECT_EQ(queue.RunPending(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(queue.RunPending(), 1u);
    EXPECT_EQ(ran.back(), "queued by b");
    EXPECT_EQ(queue.RunPending(), 0u);
}

TEST(MainThreadQueue, FailingActionIsLoggedAndTheBatchGoesOn) {
    // Has to exist before the batch runs, so that it catches the line logged for the exception.
    const Lumavell::Testing::LogCapture log;
    MainThreadQueue queue;
    int after = 0;
    queue.Post([] { throw std::runtime_error("Not available"); });
    queue.Post([&] { ++after; });
    queue.RunPending();
    EXPECT_EQ(after, 1);
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Error), (std::vector<std::string>{"Not available"}));
}

TEST(MainThreadQueue, ClearDropsQueuedActionsAndTheRestOfARunningBatch) {
    MainThreadQueue queue;
    int ran = 0;
    queue.Post([&] { ++ran; });
    queue.Clear();
    EXPECT_EQ(queue.RunPending(), 0u);

    // An action that unloads the level: what was queued behind it is dropped.
    queue.Post([&] {
        ++ran;
        queue.Post([&] { ++ran; });
        queue.Clear();
    });
    queue.Post([&] { ++ran; });
    queue.RunPending();
    // Only the clearing action counted: both the action it had just posted and the one already
    // behind it in the batch were dropped.
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(queue.RunPending(), 0u);
    // The queue works normally afterwards.
    queue.Post([&] { ++ran; });
    queue.RunPending();
    EXPECT_EQ(ran, 2);
}

TEST(MainThreadQueue, PostingNeverWaitsForRunningActions) {
    MainThreadQueue queue;
    std::promise<void> posted;
    std::future<void> postedFuture = posted.get_future();
    std::atomic<bool> lateRan{false};
    bool sawPost = false;
    queue.Post([&] {
        // While this action runs, another thread posts; with the lock held
        // here the post would block and this wait would time out.
        std::thread poster([&] {
            queue.Post([&] { lateRan = true; });
            posted.set_value();
        });
        sawPost = postedFuture.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // The thread must be joined before its object goes out of scope, or the program would
        // terminate.
        poster.join();
    });
    queue.RunPending();
    EXPECT_TRUE(sawPost);
    // A post from another thread during a batch is put off to the next call, just like a post from
    // an action.
    EXPECT_FALSE(lateRan);
    queue.RunPending();
    EXPECT_TRUE(lateRan);
}

TEST(MainThreadQueue, ManyThreadsPostWhileTheMainThreadDrains) {
    MainThreadQueue queue;
    constexpr int threads = 4, perThread = 500;
    std::atomic<int> posted{0};
    // A plain int is enough because the actions run only inside RunPending, on this thread. If a
    // poster ran one itself, this would be a data race.
    int ran = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < perThread; ++i) {
                queue.Post([&] { ++ran; });
                // Counted after the post, so once the total reaches 4 * 500 = 2000, every action
                // is in the queue, though some may still wait for the last drain below.
                ++posted;
            }
        });
    }
    while (posted.load() < threads * perThread) queue.RunPending();
    for (auto& p : posters) p.join();
    queue.RunPending();
    EXPECT_EQ(ran, threads * perThread);
}
