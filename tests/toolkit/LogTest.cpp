/*
 * Checks that log listeners get entries in order, stop after unsubscribing and may log from inside
 * their own callback.
 */
#include "toolkit/Log.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Systemf;

TEST(Log, ListenersReceiveEntriesUntilUnsubscribed) {
    Log::SetEcho(false);
    std::vector<LogEntry> seen;
    int id = Log::Subscribe([&](const LogEntry& e) { seen.push_back(e); });
    Log::Info("one");
    Log::Warning("two");
    Log::Error("three");
    Log::Unsubscribe(id);
    Log::Error("after");
    Log::SetEcho(true);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].level, LogLevel::Info);
    EXPECT_EQ(seen[1].level, LogLevel::Warning);
    EXPECT_EQ(seen[2].text, "three");
}

TEST(Log, ListenerMayLogWithoutDeadlock) {
    Log::SetEcho(false);
    int calls = 0;
    int id = Log::Subscribe([&](const LogEntry& e) {
        // Only the first call logs again; without this guard each nested entry would trigger
        // another. The outer and nested entries make two calls.
        if (++calls == 1) Log::Info("nested");
    });
    Log::Info("outer");
    Log::Unsubscribe(id);
    Log::SetEcho(true);
    EXPECT_EQ(calls, 2);
}
