/*
 * Drives the hint banners on plain nodes, without an application: errors go in through the log or
 * OnNetError, and the tests read back the text, alpha and position of the banner. Errors raised on
 * other threads wait in the scheduler's queue until a frame drains it; the controller then starts
 * an animation, which the animation manager moves on as the fixture's clock advances. The
 * controller is reached through a static instance pointer, so the fixture makes it last and
 * destroys it while the scheduler, the manager and the nodes still exist.
 */
#include "app/ErrorHintController.h"
#include "app/GameScheduler.h"
#include "engine/Node.h"
#include "toolkit/AnimationManager.h"
#include "toolkit/Log.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Lumavell;
using Lumavell::Levels::ErrorHintController;
using Lumavell::Levels::GameScheduler;
using Lumavell::Levels::HintBanner;

namespace {

// Two banners under a root, a manager and a scheduler, and a clock that
// drives both as the main loop does.
struct HintFixture : ::testing::Test {
    Engine::Node root{"Canvas"};
    Uif::AnimationManager animations;
    GameScheduler scheduler;
    // Seconds, kept across Run calls so that a test can step through several phases of one
    // animation.
    double now = 0;
    std::unique_ptr<ErrorHintController> hints;
    Engine::Node* errorNode = nullptr;
    Engine::Node* successNode = nullptr;

    void SetUp() override {
        Systemf::Log::SetEcho(false);
        errorNode = &root.AddChild("ErrorBanner");
        errorNode->AddChild("Text").AddText();
        successNode = &root.AddChild("SuccessBanner");
        successNode->AddText();
        // The two banners cover both forms of FromNode: the error text sits on a child found by
        // name, the success text on the banner node itself.
        hints = std::make_unique<ErrorHintController>(HintBanner::FromNode(*errorNode, "Text"),
                                                      HintBanner::FromNode(*successNode));
    }
    void TearDown() override {
        // Resetting an already empty pointer does nothing, so a test may end the controller
        // itself.
        hints.reset();
        Systemf::Log::SetEcho(true);
    }
    // Steps in frames of 1/60 s, so 0.3 s is about 18 frames. The queue is drained before the
    // animations are updated, so a hint taken from the queue is already running in the same frame.
    void Run(float seconds, float dt = 1.0f / 60) {
        for (float t = 0; t < seconds; t += dt) {
            scheduler.RunMainThreadActions();
            animations.Update(now, dt);
            now += dt;
        }
    }
    const std::string& ErrorText() const { return errorNode->Child(0).text->text; }
    float ErrorAlpha() const { return errorNode->group->alpha; }
    Engine::Vec2 ErrorPos() const { return errorNode->rect.anchoredPosition; }
};

}  // namespace

TEST_F(HintFixture, LoggedErrorShowsItsFirstLineForFourSeconds) {
    EXPECT_EQ(ErrorAlpha(), 0.0f);
    EXPECT_EQ(ErrorHintController::instance, hints.get());
    Systemf::Log::Error("Cannot read song.mid: truncated track\n  at MidiFile::Parse");
    Run(0.3f);
    EXPECT_EQ(ErrorText(), "Cannot read song.mid: truncated track");
    EXPECT_EQ(ErrorAlpha(), 1.0f);
    EXPECT_EQ(ErrorPos(), (Engine::Vec2{0, 0}));
    // This makes 3.8 s in all, still inside the stay. The next half second reaches 4.3 s, which
    // covers the end of the stay and the slide out.
    Run(3.5f);
    EXPECT_EQ(ErrorAlpha(), 1.0f);
    Run(0.5f);
    EXPECT_EQ(ErrorAlpha(), 0.0f);
    EXPECT_EQ(ErrorPos(), (Engine::Vec2{0, 10}));
    EXPECT_EQ(animations.RunningCount(), 0u);
}

TEST_F(HintFixture, SecondErrorSendsTheFirstOutBeforeSlidingIn) {
    Systemf::Log::Error("first");
    Run(1);
    Systemf::Log::Error("second");
    Run(0.05f);
    // Leaving: still the first text, fading and moving up.
    EXPECT_EQ(ErrorText(), "first");
    EXPECT_GT(ErrorAlpha(), 0.0f);
    EXPECT_LT(ErrorAlpha(), 1.0f);
    EXPECT_GT(ErrorPos().y, 0.0f);
    Run(0.1f);
    // About 0.15 s after the second error the text has changed, and 0.2 s later the new banner is
    // fully in.
    EXPECT_EQ(ErrorText(), "second");
    Run(0.2f);
    EXPECT_EQ(ErrorAlpha(), 1.0f);
    EXPECT_EQ(ErrorPos(), (Engine::Vec2{0, 0}));
    // The one animation left is the second hint's. Had the first one stayed alive, it could still
    // hide the banner at the end of its own four seconds.
    EXPECT_EQ(animations.RunningCount(), 1u);
}

TEST_F(HintFixture, WarningsAndInformationShowNothing) {
    Systemf::Log::Warning("Sf2 sample out of range");
    Systemf::Log::Info("canvas size: (720, 1280)");
    Run(0.3f);
    EXPECT_EQ(ErrorText(), "");
    EXPECT_EQ(ErrorAlpha(), 0.0f);
}

TEST_F(HintFixture, ErrorsFromOtherThreadsArriveThroughTheMainThreadQueue) {
    std::thread worker([] { Systemf::Log::Error("Web cache: download failed"); });
    worker.join();
    // The worker has finished, but no frame has run, so its error is still only queued.
    EXPECT_EQ(animations.RunningCount(), 0u);
    Run(0.3f);
    EXPECT_EQ(ErrorText(), "Web cache: download failed");
}

TEST_F(HintFixture, NetworkErrorsAreTranslatedWhenATranslatorIsSet) {
    ErrorHintController::OnNetError("Connection closed");
    Run(0.3f);
    EXPECT_EQ(ErrorText(), "Connection closed");

    // Answers before returning and adds a prefix, so translated text can be told from the
    // original.
    ErrorHintController::translateVolatile = [](const std::string& text, std::function<void(std::string)> done) {
        done("[fr] " + text);
    };
    std::thread network([] { ErrorHintController::OnNetError("Not available"); });
    network.join();
    Run(0.3f);
    // The translator is static and outlives the fixture; left set, it would change the text in
    // later tests.
    ErrorHintController::translateVolatile = nullptr;
    EXPECT_EQ(ErrorText(), "[fr] Not available");
}

TEST_F(HintFixture, SuccessBannerIsIndependentAndTheControllerEndsCleanly) {
    hints->HintSuccess("Imported Prelude.mid");
    Systemf::Log::Error("boom");
    Run(0.3f);
    EXPECT_EQ(successNode->text->text, "Imported Prelude.mid");
    EXPECT_EQ(successNode->group->alpha, 1.0f);
    EXPECT_EQ(ErrorText(), "boom");
    EXPECT_EQ(animations.RunningCount(), 2u);
    hints.reset();
    EXPECT_EQ(ErrorHintController::instance, nullptr);
    // Both animations were in mid-run and must end with the controller.
    EXPECT_EQ(animations.RunningCount(), 0u);
    Systemf::Log::Error("after the level");  // no controller: nothing to show, nothing crashes
    Run(0.1f);
    EXPECT_THROW(HintBanner::FromNode(root, "Missing"), std::runtime_error);
}
