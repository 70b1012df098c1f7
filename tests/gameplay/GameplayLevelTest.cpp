// The gameplay level in a headless application: autoplay a real piece and
// look at what the screen shows.

#include "gameplay/GameplayLevel.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "GameplayTestSupport.h"
#include "engine/Application.h"
#include "engine/Driver.h"
#include "engine/Texture.h"
#include "toolkit/Log.h"

using namespace GameplayTest;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;
using Lumavell::Storage::Protos::Json::V1::MidiSynthConfigProto;
namespace Engine = Lumavell::Engine;

namespace {

// Loads one MIDI file as an autoplay level and keeps the outcome. The setup points at config and
// the lambdas capture this, so a fixture must stay where it was built. Members are destroyed in
// reverse order, so the application goes before the setup and config it was given.
struct LevelFixture {
    explicit LevelFixture(const std::string& path) {
        auto file = std::make_shared<Dozud::V3::MidiFile>(ReadFile(path));
        setup.collection = std::make_shared<Dozud::V3::NoteSequenceCollection>(file);
        setup.title = "Frere Jacques";
        // The track configuration is derived from the collection, so the collection has to be made
        // first.
        setup.trackConfig = MidiSynthConfigProto::CreateDefault(*setup.collection);
        setup.gameplayConfig = &config;
        setup.autoplay = true;
        // The result stays empty until the play ends, which lets a test use it as its stop
        // condition.
        setup.onEnd = [this](const PlayResult& r) { result = r; };
        // The builder runs when the level is loaded, so setup has to be complete before LoadLevel.
        app.RegisterLevel(2, [this](Engine::Application& a) { BuildGameplayLevel(a, setup); });
        app.LoadLevel(2);
    }
    GameplayConfigProto config = GameplayConfigProto::CreateDefault();
    GameplayLevelSetup setup;
    Engine::Application app{Engine::AppOptions{.headless = true}};
    std::optional<PlayResult> result;
};

// Counts active children but skips those named LongFill and LongEnd, so that such parts do not add
// to the number of blocks.
int ActiveBlockImages(Engine::Node& blocks) {
    int count = 0;
    for (const auto& child : blocks.Children()) {
        if (child->ActiveInHierarchy() && child->name != "LongFill" && child->name != "LongEnd") ++count;
    }
    return count;
}

}  // namespace

TEST(GameplayLevel, AutoplayShowsFallingBlocksScoreAndComboThenTheResult) {
    Systemf::Log::SetEcho(false);
    LevelFixture level(std::string(LUMAVELL_PIANOBOOSTER_DIR) + "/BoosterMusic/04-FrereJacques.mid");
    Engine::Driver driver(level.app);
    driver.Advance(2);  // the ready count
    Engine::Node& blocks = driver.Find("Gameplay/Blocks");

    // Play until blocks are on screen and something was judged.
    int seen = 0;
    // Runs until both have happened, a block seen and a score other than 0, but for at most 3600
    // ticks. A play that never gets going then fails the assertion below instead of looping
    // forever.
    for (int frame = 0; frame < 60 * 60 && (seen == 0 || driver.TextOf("Gameplay/Score") == "0"); ++frame) {
        driver.Tick();
        // Keeps the highest count, as the blocks may be gone again in the frame where the score
        // changes.
        seen = std::max(seen, ActiveBlockImages(blocks));
    }
    ASSERT_GT(seen, 0);
    EXPECT_NE(driver.TextOf("Gameplay/Score"), "0");
    EXPECT_EQ(driver.TextOf("Gameplay/Accuracy"), "100.00 %");
    EXPECT_TRUE(driver.IsVisible("Gameplay/Lanes/JudgeLine"));

    // Blocks lie inside the canvas, above the bottom edge.
    const Engine::Vec2 canvas = level.app.scene.CanvasSize();
    for (const auto& child : blocks.Children()) {
        if (!child->ActiveInHierarchy()) continue;
        const Engine::Vec2 centre = child->WorldCenter();
        EXPECT_GE(centre.x, 0);
        EXPECT_LE(centre.x, canvas.x);
        // y grows downwards, so the bottom edge is at canvas.y. The extra 100 admits a block
        // already sinking past it: a centre 40 below the edge passes, one 101 below does not.
        EXPECT_LE(centre.y, canvas.y + 100);
    }
    const std::filesystem::path shot = std::filesystem::temp_directory_path() / "lumavell-gameplay.png";
    level.app.SaveScreenshot(shot);
    EXPECT_TRUE(std::filesystem::exists(shot));

    // To the end: all Perfect, and the result is shown.
    for (int frame = 0; frame < 60 * 240 && !level.result; ++frame) driver.Tick();
    // The loop also stops after 14400 ticks, so this must end the test before an empty result is
    // dereferenced.
    ASSERT_TRUE(level.result.has_value());
    EXPECT_EQ(level.result->missCount, 0);
    EXPECT_GT(level.result->perfectCount, 5);
    EXPECT_FALSE(level.result->shouldUploadTrial);  // autoplay never uploads
    EXPECT_TRUE(driver.IsVisible("Gameplay/Result"));
    Systemf::Log::SetEcho(true);
}

TEST(GameplayLevel, EscapePausesAndResumesOnlyWhilePlaying) {
    Systemf::Log::SetEcho(false);
    LevelFixture level(std::string(LUMAVELL_PIANOBOOSTER_DIR) + "/BoosterMusic/04-FrereJacques.mid");
    Engine::Driver driver(level.app);
    driver.Back();  // during the ready count: nothing to pause
    EXPECT_FALSE(driver.IsVisible("Gameplay/Paused"));
    // Moves past the ready count, so that the next Back meets a running play and pauses it.
    driver.Advance(2);
    driver.Back();
    EXPECT_TRUE(driver.IsVisible("Gameplay/Paused"));
    driver.Back();
    EXPECT_FALSE(driver.IsVisible("Gameplay/Paused"));

    // Leaving from the pause page reports the play as withdrawn.
    bool restarted = false;
    // Set after the level was loaded and still expected to be called, so the level has to look the
    // callback up in this setup rather than in a copy taken while building.
    level.setup.onRestart = [&] { restarted = true; };
    // The play was resumed above, so this Back pauses it again; R is then pressed on the pause
    // page.
    driver.Back();
    driver.PressKey(Engine::KeyCode::R);
    EXPECT_TRUE(restarted);
    // Restarting also ends the current play, so onEnd must have delivered a result by now.
    ASSERT_TRUE(level.result.has_value());
    EXPECT_TRUE(level.result->withdrew);
    Systemf::Log::SetEcho(true);
}
