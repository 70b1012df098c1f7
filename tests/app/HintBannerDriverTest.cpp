// The hint banners in a running headless application, driven as a player
// would see them: the scheduler and the animation manager run from the main
// loop, the controller lives with its level.

#include <gtest/gtest.h>

#include <thread>

#include "app/AnimationBehaviour.h"
#include "app/ErrorHintController.h"
#include "app/GameScheduler.h"
#include "engine/Application.h"
#include "engine/Driver.h"
#include "toolkit/Log.h"

using namespace Lumavell;
using namespace Lumavell::Engine;
using Lumavell::Levels::ErrorHintController;
using Lumavell::Levels::GameScheduler;
using Lumavell::Levels::HintBanner;

namespace {

AppOptions Headless() {
    AppOptions o;
    o.headless = true;
    o.width = 640;
    o.height = 360;
    return o;
}

// Runs on each load of level 1, so every visit gets new nodes and a new controller, which goes
// when the level is left. The tests find nodes by paths such as Canvas/ErrorBanner/Text, so the
// names here have to match them.
void BuildBannerLevel(Application& app) {
    Node& canvas = app.scene.root.AddChild("Canvas");
    canvas.rect.Fill();
    for (const char* name : {"ErrorBanner", "SuccessBanner"}) {
        Node& banner = canvas.AddChild(name);
        banner.rect.At({0.5f, 1}).Size({600, 60});
        banner.AddImage(Color::Hex(0x802020));
        Node& text = banner.AddChild("Text");
        text.rect.Fill();
        text.AddText();
    }
    app.Add(std::make_unique<ErrorHintController>(HintBanner::FromNode(canvas.Get("ErrorBanner"), "Text"),
                                                  HintBanner::FromNode(canvas.Get("SuccessBanner"), "Text")));
}

// The animation behaviour and the scheduler are persistent and are added before the first level
// loads, so they are there when the controller is built and remain after it ends. Level 1 has the
// banners; level 2 is a bare canvas, for seeing what is left once the controller is gone.
class HintBanners : public ::testing::Test {
protected:
    HintBanners() : app(Headless()), driver(app) {
        Systemf::Log::SetEcho(false);
        app.AddPersistent(std::make_unique<AnimationBehaviour>(app));
        scheduler = &app.AddPersistent(std::make_unique<GameScheduler>());
        scheduler->Attach(app);
        app.RegisterLevel(1, BuildBannerLevel);
        app.RegisterLevel(2, [](Application& a) { a.scene.root.AddChild("Canvas"); });
        driver.LoadLevel(1);
    }
    ~HintBanners() override { Systemf::Log::SetEcho(true); }

    // The application is declared before the driver that is built on it, so it is also destroyed
    // after it. The scheduler pointer is borrowed: the application owns the object.
    Application app;
    Driver driver;
    GameScheduler* scheduler = nullptr;
};

}  // namespace

TEST_F(HintBanners, AnErrorSlidesInStaysFourSecondsAndLeaves) {
    EXPECT_FALSE(driver.IsVisible("Canvas/ErrorBanner"));
    Systemf::Log::Error("Cannot open Prelude.mid: not a MIDI file\nat MidiFile::Parse");
    driver.Advance(0.3f);
    EXPECT_TRUE(driver.IsVisible("Canvas/ErrorBanner"));
    EXPECT_EQ(driver.TextOf("Canvas/ErrorBanner/Text"), "Cannot open Prelude.mid: not a MIDI file");
    EXPECT_FALSE(driver.IsVisible("Canvas/SuccessBanner"));
    // 3.8 s since the error, inside the four-second stay; the half second after it takes the
    // banner past its end and its slide out.
    driver.Advance(3.5f);
    EXPECT_TRUE(driver.IsVisible("Canvas/ErrorBanner"));
    driver.Advance(0.5f);
    EXPECT_FALSE(driver.IsVisible("Canvas/ErrorBanner"));
}

TEST_F(HintBanners, NetworkErrorsReachTheBannerThroughTheQueue) {
    std::thread network([] { ErrorHintController::OnNetError("Connection closed"); });
    // With the thread joined, the error is sure to be queued before the frames run.
    network.join();
    driver.Advance(0.3f);
    EXPECT_EQ(driver.TextOf("Canvas/ErrorBanner/Text"), "Connection closed");
}

TEST_F(HintBanners, LeavingTheLevelEndsTheControllerAndDropsQueuedErrors) {
    Systemf::Log::Error("shown");
    // One frame gets the first hint under way, so the level change has an animation to end. The
    // second error is posted after that frame and is still queued when level 2 loads.
    driver.Tick();
    std::thread network([] { ErrorHintController::OnNetError("late"); });
    network.join();
    driver.LoadLevel(2);
    EXPECT_EQ(ErrorHintController::instance, nullptr);
    EXPECT_EQ(Uif::AnimationManager::instance->RunningCount(), 0u);
    EXPECT_EQ(scheduler->actionQueue.PendingCount(), 0u);
    Systemf::Log::Error("no banner here");
    driver.Advance(0.5f);
    // Level 1 comes back with a new banner. If any of the three errors had survived the change of
    // level, it would be showing after these 0.3 s.
    driver.LoadLevel(1);
    driver.Advance(0.3f);
    EXPECT_FALSE(driver.IsVisible("Canvas/ErrorBanner"));
}

TEST_F(HintBanners, ASecondSchedulerRemovesItself) {
    // The test does not touch this reference after the tick, since it would dangle once the extra
    // scheduler has been removed.
    GameScheduler& second = app.AddPersistent(std::make_unique<GameScheduler>());
    second.Attach(app);
    driver.Tick();
    EXPECT_EQ(GameScheduler::instance, scheduler);
    int ran = 0;
    scheduler->ExecuteOnMain([&] { ++ran; });
    driver.Tick();
    // Exactly one run shows that the first scheduler is still driven by the main loop and that the
    // action is not repeated.
    EXPECT_EQ(ran, 1);
}
