/*
 * Checks that an event stays consistent when its handlers subscribe and unsubscribe during a
 * raise, and that handlers belong to one event object and are not copied with it.
 */
#include "toolkit/Event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Event, HandlersMayChangeTheListWhileItIsRaised) {
    Uif::Event<int> event;
    std::vector<std::string> calls;
    int second = 0;
    // Declared before subscribing because the handler captures it by reference; by the time the
    // event is raised it holds the real id.
    int first = 0;
    first = event.Subscribe([&](int v) {
        calls.push_back("first " + std::to_string(v));
        event.Unsubscribe(first);
        event.Unsubscribe(second);  // skipped at once, later in this same raise
        event.Subscribe([&](int w) { calls.push_back("added " + std::to_string(w)); });
    });
    second = event.Subscribe([&](int v) { calls.push_back("second " + std::to_string(v)); });
    event.Invoke(1);
    // A handler added during a raise waits for the next one.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1"}));
    EXPECT_TRUE(event.HasSubscribers());
    event.Invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "added 2"}));
}

TEST(Event, ACopyStartsWithoutHandlersAndClearRemovesThemAll) {
    Uif::Event<int> event;
    int calls = 0;
    event += [&](int) { ++calls; };
    event += [&](int) { ++calls; };
    // The two handlers stay with the original, so raising the copy leaves the counter at 0.
    Uif::Event<int> copy = event;
    EXPECT_FALSE(copy.HasSubscribers());
    copy.Invoke(1);
    EXPECT_EQ(calls, 0);
    event.Clear();
    EXPECT_FALSE(event.HasSubscribers());
    event.Invoke(2);
    EXPECT_EQ(calls, 0);
}
