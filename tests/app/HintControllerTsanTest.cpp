// Errors logged and reported on other threads reach the banner only through
// the main-thread queue, while the main thread runs frames.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/ErrorHintController.h"
#include "app/GameScheduler.h"
#include "engine/Node.h"
#include "toolkit/AnimationManager.h"
#include "toolkit/Log.h"

using namespace Lumavell;
using Lumavell::Levels::ErrorHintController;
using Lumavell::Levels::GameScheduler;
using Lumavell::Levels::HintBanner;

// Three workers make 50 reports each, 25 through the log and 25 as network errors, while this
// thread drains the queue and updates the animations. The order between threads is not fixed, so
// the checks accept either message.
TEST(HintControllerThreads, WorkerErrorsAreShownOnTheMainThread) {
    Systemf::Log::SetEcho(false);
    Uif::AnimationManager animations;
    GameScheduler scheduler;
    Engine::Node root("Canvas");
    root.AddChild("Error").AddText();
    root.AddChild("Success").AddText();
    auto hints = std::make_unique<ErrorHintController>(HintBanner::FromNode(root.Get("Error")),
                                                       HintBanner::FromNode(root.Get("Success")));
    // Atomic because the workers write it while the loop below reads it.
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([w, &done] {
            for (int i = 0; i < 50; ++i) {
                if (i % 2 == 0) {
                    Systemf::Log::Error("worker " + std::to_string(w) + " failed\ndetails");
                } else {
                    ErrorHintController::OnNetError("Connection closed");
                }
            }
            ++done;
        });
    }
    double now = 0;
    while (done.load() < 3) {
        scheduler.RunMainThreadActions();
        // The animation clock moves 0.016 s a pass, whatever real time has gone by.
        animations.Update(now += 0.016, 0.016f);
    }
    for (auto& t : workers) t.join();
    // Picks up what was posted after the last drain in the loop; after the joins nothing more can
    // arrive.
    scheduler.RunMainThreadActions();
    animations.Update(now += 0.5, 0.5f);
    const std::string& shown = root.Get("Error").text->text;
    // rfind with position 0 matches only at the start, so it works as a prefix test. The check
    // below it makes sure that the line with the details was cut off.
    EXPECT_TRUE(shown == "Connection closed" || shown.rfind("worker ", 0) == 0) << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    hints.reset();
    Systemf::Log::SetEcho(true);
}
