// The result screen's love and votes and its Next and Random as a player
// meets them, with the application's hooks played by the test: the service's
// answers come when the test gives them, the cover when it hands one over.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "LevelTestGame.h"
#include "engine/Driver.h"
#include "engine/Texture.h"
#include "support/LogCapture.h"
#include "support/ScreenshotPath.h"

using namespace GameplayTest;

namespace {

constexpr const char* LOVE = "Panel/Feedback/LoveButton";
constexpr const char* UP = "Panel/Feedback/UpButton";
constexpr const char* DOWN = "Panel/Feedback/DownButton";

// The service as the screen sees it: each request waits for the test's answer.
struct FakeService {
    struct Request {
        std::string action;
        std::int32_t value;
        GameplayContext::FeedbackDone done;
    };
    std::vector<Request> requests;
    bool loggedIn = true;

    void Install(GameplayContext& ctx) {
        ctx.sendFeedback = [this](const std::string& action, std::int32_t value, GameplayContext::FeedbackDone done) {
            requests.push_back({action, value, std::move(done)});
        };
        ctx.feedbackLoggedIn = [this] { return loggedIn; };
    }
    std::vector<std::pair<std::string, std::int32_t>> Sent() const {
        std::vector<std::pair<std::string, std::int32_t>> sent;
        for (const Request& r : requests) sent.emplace_back(r.action, r.value);
        return sent;
    }
    void Answer(std::size_t i, std::optional<std::string> error = std::nullopt) { requests.at(i).done(error); }
};

Engine::Color LabelColor(Engine::Driver& driver, const std::string& button) {
    return driver.Find(button + "/Text").text->color;
}

struct ResultGame {
    explicit ResultGame(FakeService* service, const std::function<void(GameplayContext&)>& extra = {})
        : game("", false, 1280, 720,
               [service, extra](Game& g) {
                   g.extendContext = [service, extra](GameplayContext& ctx) {
                       if (service != nullptr) service->Install(ctx);
                       if (extra) extra(ctx);
                   };
               }),
          driver(game.app, 1.0f / 30) {
        PlayResult result;
        result.score = 812345;
        result.accuracy = 0.9525f;
        result.perfectCount = 80;
        result.greatCount = 12;
        game.result = result;
        driver.LoadLevel(RESULT);
        driver.Advance(0.3f);
    }
    GameplayResultLevelScheduler& Screen() {
        auto* screen = GameplayResultLevelScheduler::Current();
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    Game game;
    Engine::Driver driver;
};

}  // namespace

TEST(ResultFeedbackScreens, LoveIsPressedOnlyOnceTheServiceTookItAndTheSecondPressClearsIt) {
    Lumavell::Testing::LogCapture log;
    FakeService service;
    ResultGame run(&service);
    Engine::Driver& d = run.driver;
    const Engine::Color white = Engine::Color::White();
    ASSERT_TRUE(d.CanClick(LOVE));

    d.Click(LOVE);
    EXPECT_EQ(service.Sent(), (std::vector<std::pair<std::string, std::int32_t>>{{"love", 1}}));
    EXPECT_EQ(LabelColor(d, LOVE), white);  // not before the answer
    service.Answer(0);
    EXPECT_EQ(LabelColor(d, LOVE), run.Screen().loveColor);
    EXPECT_EQ(run.Screen().love, 1);

    d.Click(LOVE);
    ASSERT_EQ(service.requests.size(), 2u);
    EXPECT_EQ(service.requests[1].value, 0);
    EXPECT_EQ(LabelColor(d, LOVE), run.Screen().loveColor);
    service.Answer(1);
    EXPECT_EQ(LabelColor(d, LOVE), white);

    // Refused: logged, the button as it was, and the next press again asks for what it does not show.
    d.Click(LOVE);
    service.Answer(2, "Connection closed");
    EXPECT_EQ(LabelColor(d, LOVE), white);
    ASSERT_EQ(log.Lines(Systemf::LogLevel::Error).size(), 1u);
    EXPECT_NE(log.Lines(Systemf::LogLevel::Error)[0].find("Connection closed"), std::string::npos);
    d.Click(LOVE);
    EXPECT_EQ(service.requests.back().value, 1);
    service.Answer(3);
    EXPECT_EQ(LabelColor(d, LOVE), run.Screen().loveColor);
    d.Screenshot()->SavePng(Lumavell::Testing::ScreenshotPath("result-feedback.png"));
}

TEST(ResultFeedbackScreens, TheLastVoteTheServiceTookIsTheColouredOne) {
    Lumavell::Testing::LogCapture log;
    FakeService service;
    ResultGame run(&service);
    Engine::Driver& d = run.driver;
    const Engine::Color white = Engine::Color::White();
    const Engine::Color up = run.Screen().upColor, down = run.Screen().downColor;

    d.Click(UP);
    d.Click(DOWN);
    EXPECT_EQ(service.Sent(), (std::vector<std::pair<std::string, std::int32_t>>{{"vote", 1}, {"vote", -1}}));
    EXPECT_EQ(LabelColor(d, UP), white);
    service.Answer(0);
    EXPECT_EQ(LabelColor(d, UP), up);
    EXPECT_EQ(LabelColor(d, DOWN), white);
    service.Answer(1);
    EXPECT_EQ(LabelColor(d, UP), white);
    EXPECT_EQ(LabelColor(d, DOWN), down);

    // A refused vote leaves the one taken before.
    d.Click(UP);
    service.Answer(2, "Log in to love or vote");
    EXPECT_EQ(LabelColor(d, UP), white);
    EXPECT_EQ(LabelColor(d, DOWN), down);
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Error).size(), 1u);
}

TEST(ResultFeedbackScreens, WithoutALogInThePressSaysWhatToDoAndSendsNothing) {
    FakeService service;
    service.loggedIn = false;
    ResultGame run(&service);
    Engine::Driver& d = run.driver;
    EXPECT_EQ(d.TextOf("Panel/Feedback/Hint"), "");
    for (const char* button : {LOVE, UP, DOWN}) {
        d.Click(button);
        EXPECT_EQ(d.TextOf("Panel/Feedback/Hint"), GameplayResultLevelScheduler::LOG_IN_TEXT) << button;
    }
    EXPECT_TRUE(service.requests.empty());
    EXPECT_EQ(run.Screen().love, 0);
}

TEST(ResultFeedbackScreens, APieceWithNoServiceOrCatalogueEntryOffersNeitherFeedbackNorNextAndRandom) {
    ResultGame run(nullptr);
    Engine::Driver& d = run.driver;
    for (const char* button : {LOVE, UP, DOWN, "Panel/NextButton", "Panel/RandomButton"})
        EXPECT_FALSE(d.IsVisible(button)) << button;
    for (const char* button : {"Panel/MenuButton", "Panel/AgainButton"}) EXPECT_TRUE(d.CanClick(button)) << button;
}

TEST(ResultFeedbackScreens, AnAnswerAfterTheScreenWentTouchesNothing) {
    FakeService service;
    ResultGame run(&service);
    run.driver.Click(LOVE);
    run.driver.Click("Panel/MenuButton");
    run.driver.Tick(2);
    ASSERT_EQ(run.game.app.CurrentLevel(), MENU);
    service.Answer(0);  // the screen and its buttons are gone (the sanitizers watch)
    SUCCEED();
}

// Next and Random: the new piece's cover replaces the old one before its play
// starts; a piece without one starts at once; a cover that does not come in
// time does not hold the play up.
TEST(ResultFeedbackScreens, NextShowsTheNewPiecesCoverThenPlaysIt) {
    QuietLog quiet;
    const auto oldCover = std::make_shared<Engine::Texture>(4, 4);
    const auto newCover = std::make_shared<Engine::Texture>(4, 4);
    enum class Cover { Comes, None, Late };
    struct Case {
        const char* what;
        Cover cover;
    };
    const Case cases[] = {
        {"a cover that comes", Cover::Comes},
        {"a piece with none", Cover::None},
        {"a cover too late", Cover::Late},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::function<void(std::shared_ptr<Engine::Texture>)> pending;
        int chosen = 0;
        ResultGame run(nullptr, [&](GameplayContext& ctx) {
            ctx.backgroundTexture = oldCover;
            ctx.chooseNextPiece = [&chosen] { return ++chosen > 0; };
            ctx.loadChosenCover = [&](std::function<void(std::shared_ptr<Engine::Texture>)> done) {
                if (c.cover == Cover::None) return done(nullptr);
                pending = std::move(done);
            };
        });
        Engine::Driver& d = run.driver;
        ASSERT_EQ(d.Find("Background").image->texture, oldCover);
        d.Click("Panel/NextButton");
        EXPECT_EQ(chosen, 1);
        if (c.cover == Cover::Comes) {
            d.Tick(3);
            EXPECT_EQ(run.game.app.CurrentLevel(), RESULT);  // waiting for it
            d.Click("Panel/NextButton");
            d.Click("Panel/MenuButton");  // nothing else while it waits
            EXPECT_EQ(chosen, 1);
            pending(newCover);
        }
        if (c.cover == Cover::Late) {
            d.Advance(GameplayResultLevelScheduler::COVER_WAIT_SECONDS - 0.2f);
            EXPECT_EQ(run.game.app.CurrentLevel(), RESULT);
        }
        // The frame of the click or of the cover's arrival: the screen shows it as it leaves.
        if (c.cover == Cover::Comes) EXPECT_EQ(d.Find("Background").image->texture, newCover);
        ASSERT_TRUE(d.AdvanceUntil([&] { return run.game.app.CurrentLevel() == GAMEPLAY; }, 0.5f));
        if (pending) pending(newCover);  // after the screen went: nothing to show it on
    }
}
