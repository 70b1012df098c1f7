/*
 * Checks the scheduler as the holder of what outlasts a level: the static instance, the queue of
 * main-thread actions and the data of the current play. Queued actions run only when
 * RunMainThreadActions is called.
 */
#include "app/GameScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

using Lumavell::Levels::GameScheduler;

TEST(GameScheduler, FirstSchedulerIsTheInstance) {
    EXPECT_EQ(GameScheduler::GAMEPLAY_LEVEL_BUILD_INDEX, 2);
    EXPECT_EQ(GameScheduler::GAMEPLAY_RESULT_LEVEL_BUILD_INDEX, 3);
    {
        GameScheduler first;
        GameScheduler second;
        EXPECT_EQ(GameScheduler::instance, &first);
        EXPECT_TRUE(first.IsInstance());
        EXPECT_FALSE(second.IsInstance());
    }
    // second is destroyed before first, and with both gone the pointer is null again.
    EXPECT_EQ(GameScheduler::instance, nullptr);
}

TEST(GameScheduler, LeavingALevelDropsQueuedNetworkResults) {
    GameScheduler scheduler;
    std::string shown;
    std::thread network([&] { scheduler.ExecuteOnMain([&] { shown = "rankings"; }); });
    // Joining first makes certain that the action is queued before the level is left.
    network.join();
    scheduler.OnLevelUnloaded();
    scheduler.RunMainThreadActions();
    EXPECT_EQ(shown, "");
    // Unloading empties the queue but does not close it.
    scheduler.ExecuteOnMain([&] { shown = "comments"; });
    scheduler.RunMainThreadActions();
    EXPECT_EQ(shown, "comments");
}

TEST(GameScheduler, StartsEmptyAndClearsResultsForANewPlay) {
    GameScheduler scheduler;
    EXPECT_TRUE(scheduler.userObj.IsNull());
    EXPECT_EQ(scheduler.midiFile, nullptr);
    EXPECT_EQ(scheduler.GetCredentials().password, "");
    scheduler.score = 1234;
    scheduler.offsetStd = 2;
    scheduler.ClearResults();
    EXPECT_EQ(scheduler.score, 0);
    // The cleared average is NaN, not zero, and NaN never compares equal, hence isnan.
    EXPECT_TRUE(std::isnan(scheduler.offsetAverage));
    EXPECT_EQ(scheduler.offsetStd, 0);

    scheduler.SetCredentials({"device-1", "ana", "secret"});
    EXPECT_EQ(scheduler.GetCredentials().username, "ana");
    scheduler.title = "Prelude";
    scheduler.ClearSelection();
    EXPECT_EQ(scheduler.title, "");
}
