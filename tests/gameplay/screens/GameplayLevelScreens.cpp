// The gameplay and result levels in a headless application, driven like a
// player would: real pieces, autoplay, pause and stop, and what the screen shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "../GameplayTestSupport.h"
#include "LevelTestGame.h"
#include "engine/Application.h"
#include "engine/AudioOutput.h"
#include "engine/Driver.h"
#include "engine/Texture.h"
#include "gameplay/Block.h"
#include "gameplay/DefaultChart.h"
#include "gameplay/screens/GameplayLevelScheduler.h"
#include "gameplay/screens/GameplayResultLevelScheduler.h"
#include "gameplay/screens/ScreenText.h"
#include "music/MidiFixture.h"
#include "storage/MiscHelper.h"
#include "support/ScreenshotPath.h"
#include "toolkit/Log.h"

using namespace GameplayTest;
using Lumavell::Levels::GameplayResultLevelScheduler;
using Lumavell::Storage::Protos::Json::V1::AppConfigProto;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;
using Lumavell::Storage::Protos::Json::V1::MidiSynthConfigsProto;
namespace Engine = Lumavell::Engine;

namespace {

// Bright pixels of a colour far from grey: the tinted blocks and flashes.
int SaturatedPixels(const Engine::Texture& shot, int fromY, int toY) {
    // A pixel counts when its strongest channel is above 150 and its weakest more than 90 below
    // that: (200, 100, 90) counts, while white and grey have no spread and do not. Rows are
    // clamped to the picture, so a range beyond its edge adds nothing.
    int count = 0;
    for (int y = std::max(fromY, 0); y < std::min(toY, shot.Height()); ++y) {
        for (int x = 0; x < shot.Width(); ++x) {
            const Engine::Color32 c = shot.GetPixel(x, y);
            const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
            if (hi > 150 && hi - lo > 90) ++count;
        }
    }
    return count;
}

// Counts pixels whose three channels are all above the level. They need not be equal, so (255,
// 120, 111) counts at level 110. The rectangle includes x0 and y0 but not x1 and y1, and it is
// clamped to the picture.
int GreyPixelsAbove(const Engine::Texture& shot, int x0, int y0, int x1, int y1, int level) {
    int count = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, shot.Height()); ++y) {
        for (int x = std::max(x0, 0); x < std::min(x1, shot.Width()); ++x) {
            const Engine::Color32 c = shot.GetPixel(x, y);
            if (c.r > level && c.g > level && c.b > level) ++count;
        }
    }
    return count;
}

int WhitePixels(const Engine::Texture& shot, int x0, int y0, int x1, int y1) {
    return GreyPixelsAbove(shot, x0, y0, x1, y1, 200);
}

// Text at half alpha (combo and judgment after their flash) over the dark background.
int BrightPixels(const Engine::Texture& shot, int x0, int y0, int x1, int y1) {
    // White at half alpha over black comes to about 128, which the level of 200 used for full
    // white would miss.
    return GreyPixelsAbove(shot, x0, y0, x1, y1, 110);
}

}  // namespace

TEST(GameplayLevelScreens, AutoplayScreenshotShowsLanesBlocksJudgeLineScoreAndCombo) {
    QuietLog quiet;
    Game game(PLANETBLUPI + "/music001.mid", true, 960, 540);
    Engine::Driver driver(game.app, 1.0f / 30);
    GameplayLevelScheduler& level = game.Level();
    ASSERT_NE(level.Session(), nullptr);
    // Until a combo shows with blocks falling through the middle of the screen.
    const auto& manager = level.Session()->Manager();
    // Block positions are in canvas units, not pixels, so the middle of the screen is measured
    // against the canvas height.
    const float height = game.app.scene.CanvasSize().y;
    auto blocksInTheMiddle = [&] {
        int count = 0;
        for (int i = 0; i < manager.BlockCount(); ++i) {
            const float y = manager.BlockAt(i).posY;
            if (y > height * 0.2f && y < height * 0.8f) ++count;
        }
        return count;
    };
    bool ready = false;
    // Runs for at most 90 seconds of game time. Both conditions must hold in the same frame,
    // because the texts and the picture checked below are taken from that one moment.
    for (int frame = 0; frame < 30 * 90 && !ready; ++frame) {
        driver.Tick();
        ready = level.Session()->Scoring().combo >= 8 && blocksInTheMiddle() >= 2;
    }
    ASSERT_TRUE(ready);
    EXPECT_TRUE(driver.IsVisible("Gameplay/Hud/Combo"));
    EXPECT_EQ(driver.TextOf("Gameplay/Hud/Combo/Number"), std::to_string(level.Session()->Scoring().combo));
    EXPECT_TRUE(driver.IsVisible("Gameplay/Hud/Auto"));

    auto shot = driver.Screenshot();
    const std::filesystem::path path = Lumavell::Testing::ScreenshotPath("gameplay-autoplay.png");
    shot->SavePng(path);
    const float pixelsPerUnit = game.app.scene.ScaleFactor();
    // The judge height is in canvas units and the picture in pixels, hence the scale factor. Rows
    // count upwards from the bottom, which is why the score at the top is looked for near
    // Height().
    const int judgeY = static_cast<int>(std::lround(manager.judgeHeight * pixelsPerUnit));
    // The judge line: a bright row across the screen.
    EXPECT_GT(WhitePixels(*shot, 0, judgeY - 1, shot->Width(), judgeY + 2), shot->Width() * 3 / 4);
    // Falling blocks above it, in their colours.
    EXPECT_GT(SaturatedPixels(*shot, judgeY + 4, shot->Height() - 60), 400);
    // Score (top right), combo (middle) and the information text (top left) are drawn.
    EXPECT_GT(WhitePixels(*shot, shot->Width() * 3 / 4, shot->Height() - 70, shot->Width(), shot->Height()), 100);
    // The combo number has faded by now, so the lower brightness level is used for it.
    EXPECT_GT(BrightPixels(*shot, shot->Width() / 3, shot->Height() / 2, shot->Width() * 2 / 3, shot->Height() * 3 / 4),
              200);
    // Lanes: faint strips make the background uneven across a row above the line.
    int changes = 0;
    const int row = shot->Height() / 3;
    for (int x = 1; x < shot->Width(); ++x) {
        // Comparing one channel is enough to see an edge between a strip and its neighbour.
        if (shot->GetPixel(x, row).b != shot->GetPixel(x - 1, row).b) ++changes;
    }
    // A strip has two edges, so the lanes alone account for about two changes per lane.
    EXPECT_GT(changes, 2 * manager.laneCount);
}

TEST(GameplayLevelScreens, PauseStopsTimeResumeGoesOnStopReportsAWithdrawnPlay) {
    QuietLog quiet;
    Game game(PLANETBLUPI + "/music007.mid", false);
    Engine::Driver driver(game.app, 1.0f / 30);
    GameplayLevelScheduler& level = game.Level();
    ASSERT_NE(level.Session(), nullptr);
    // Reads through the level at the time of the call, so later uses see the current time and not
    // a stored one.
    auto ticks = [&] { return level.Session()->Sequencer().ticks; };

    // The ready page: time stands still and pausing does nothing yet.
    const float lead = ticks();
    driver.Click("Gameplay/Hud/PauseButton");
    EXPECT_FALSE(level.IsPaused());
    // One second is inside the 2.5 s countdown. The two further seconds below take the total to
    // three, so the play has begun by then.
    driver.Advance(1);
    EXPECT_FALSE(level.HasStarted());
    EXPECT_EQ(ticks(), lead);
    driver.Advance(2);
    ASSERT_TRUE(level.HasStarted());
    EXPECT_GT(ticks(), lead);

    driver.Click("Gameplay/Hud/PauseButton");
    ASSERT_TRUE(level.IsPaused());
    // Gives the pause page time to appear before its visibility is checked and its picture is
    // taken.
    driver.Advance(0.3f);
    EXPECT_TRUE(driver.IsVisible("PausePage"));
    driver.Screenshot()->SavePng(Lumavell::Testing::ScreenshotPath("pause-page.png"));
    const float paused = ticks();
    // A whole second of frames passes here, and the clock must not have moved by even a fraction
    // of a tick.
    driver.Advance(1);
    EXPECT_EQ(ticks(), paused);
    // A second pause while paused changes nothing; Escape is not needed for it.
    driver.Click("Gameplay/Hud/PauseButton");
    EXPECT_TRUE(level.IsPaused());

    driver.Click("PausePage/ResumeButton");
    driver.Advance(0.4f);
    EXPECT_FALSE(level.IsPaused());
    EXPECT_FALSE(driver.IsVisible("PausePage"));
    EXPECT_GT(ticks(), paused);

    driver.Click("Gameplay/Hud/PauseButton");
    driver.Advance(0.3f);
    driver.Click("PausePage/StopButton");
    // The button does not change the level at once, so frames must run before the report and the
    // menu are checked.
    driver.Tick(2);
    EXPECT_EQ(game.reports, 1);
    ASSERT_TRUE(game.result.has_value());
    EXPECT_TRUE(game.result->withdrew);
    EXPECT_EQ(game.app.CurrentLevel(), MENU);
    // The level is gone at this point, so neither the level reference nor the ticks lambda may be
    // used after the stop.
    EXPECT_EQ(GameplayLevelScheduler::Current(), nullptr);
}

TEST(GameplayLevelScreens, AutoplayOfAWholePieceIsAllPerfectAndTheResultShowsTheScore) {
    QuietLog quiet;
    // Declared before the game so that it is destroyed after it: the game holds a pointer to this
    // output.
    Engine::PulledAudioOutput audio;
    // 22050 samples a second at 30 frames a second make 735 samples a frame, the amount pulled
    // after each tick below, so sound and frames advance together.
    audio.Open({.sampleRate = 22050, .bufferSize = 735});
    Game game(std::string(LUMAVELL_PIANOBOOSTER_DIR) + "/BoosterMusic/02-LavendersBlue.mid", true, 320, 180,
              [&audio](Game& g) { g.audio = &audio; });
    Engine::Driver driver(game.app, 1.0f / 30);
    // The limit of 120 seconds of game time keeps a play that never reaches its result from
    // hanging the test.
    for (int frame = 0; frame < 30 * 120 && game.app.CurrentLevel() != RESULT; ++frame) {
        driver.Tick();
        audio.Pull(735);
    }
    ASSERT_EQ(game.app.CurrentLevel(), RESULT);
    // The result arrives with a chime.
    float chime = 0;
    // Looks for the loudest sample in the third of a second after the result level has loaded.
    for (int frame = 0; frame < 10; ++frame) {
        driver.Tick();
        for (float sample : audio.Pull(735)) chime = std::max(chime, std::fabs(sample));
    }
    EXPECT_GT(chime, 0.001f);
    ASSERT_TRUE(game.result.has_value());
    const PlayResult& result = *game.result;
    EXPECT_FALSE(result.withdrew);
    EXPECT_FALSE(result.shouldUploadTrial);          // autoplay never uploads
    EXPECT_FALSE(result.latencySuggestion.offered);  // nor measures the player's latency
    EXPECT_GT(result.perfectCount, 20);
    EXPECT_EQ(result.greatCount + result.goodCount + result.badCount + result.missCount, 0);
    EXPECT_FLOAT_EQ(result.accuracy, 1.0f);
    EXPECT_GT(result.score, 0);

    // The play ran in a small window. The larger size is for the picture of the result page.
    game.app.Resize(960, 540);
    driver.Tick();
    driver.Screenshot()->SavePng(Lumavell::Testing::ScreenshotPath("result.png"));
    char score[32];
    std::snprintf(score, sizeof score, "%d", result.score);
    std::string grouped = score;
    // Inserts commas from the right, so positions further left stay valid: 1234567 becomes
    // 1234,567 and then 1,234,567. A score of three digits or fewer starts at i <= 0 and gets
    // none.
    for (int i = static_cast<int>(grouped.size()) - 3; i > 0; i -= 3) grouped.insert(static_cast<std::size_t>(i), ",");
    EXPECT_EQ(driver.TextOf("Panel/Score"), grouped);
    EXPECT_EQ(driver.TextOf("Panel/GradeHolder/Grade"), "SS");
    EXPECT_NE(driver.TextOf("Panel/Counts").find("Miss 0"), std::string::npos);
    EXPECT_EQ(driver.TextOf("Panel/Counts").find("Perfect 0 "), std::string::npos);

    // Again plays the same piece.
    driver.Click("Panel/AgainButton");
    // The level change takes effect in the frames after the click.
    driver.Tick(2);
    EXPECT_EQ(game.app.CurrentLevel(), GAMEPLAY);
}

TEST(GameplayLevelScreens, TheConfigurationPageHoldsTheGameUntilBackRestartsWithTheEdits) {
    QuietLog quiet;
    Game game("", false);
    Engine::Driver driver(game.app, 1.0f / 30);
    driver.Advance(0.5f);
    driver.Click("ReadyPage/ConfigButton");
    // Four seconds is well past the countdown of 2.5 s, so without the open page the play would
    // have started.
    driver.Advance(4);
    EXPECT_FALSE(game.Level().HasStarted());
    EXPECT_TRUE(driver.IsVisible("ConfigPage"));
    driver.Screenshot()->SavePng(Lumavell::Testing::ScreenshotPath("config-page.png"));

    driver.Click(InView(driver, "keyboardMode") + "/Control");
    // The edit is in the live settings record as soon as the control is clicked, before Back is
    // pressed.
    EXPECT_TRUE(game.config.keyboardMode);
    driver.Click("ConfigPage/Panel/BackButton");
    driver.Tick(2);
    // Back has loaded the level anew, so it must be asked for again. Its applied settings are read
    // once at the start and so show the edit.
    GameplayLevelScheduler& again = game.Level();
    EXPECT_TRUE(again.Applied().keyboardMode);
    driver.Advance(3);
    EXPECT_TRUE(again.HasStarted());
    EXPECT_TRUE(driver.Exists("Gameplay/KeyHints/KeyHint"));

    // Defaults undoes every edit.
    game.app.LoadLevel(GAMEPLAY);
    // The edited record outlives the level: this fresh load still has keyboardMode on, until the
    // button below resets it.
    driver.Tick(2);
    driver.Click("ReadyPage/ConfigButton");
    driver.Advance(0.6f);
    driver.Click("ConfigPage/Panel/UndoButton");
    driver.Tick(2);
    EXPECT_FALSE(game.config.keyboardMode);
}

TEST(GameplayLevelScreens, AStartThatFailsShowsTheLevelWithoutAGame) {
    QuietLog quiet;
    // No piece chosen, and the test piece is not among the resources.
    Game broken("", false, 320, 180, [](Game& g) { g.testMidiPath = "midi/no-such-piece"; });
    Engine::Driver driver(broken.app, 1.0f / 30);
    // Longer than the countdown, to show that a level without a session survives its frames.
    driver.Advance(3);
    EXPECT_EQ(broken.Level().Session(), nullptr);
    EXPECT_NE(driver.TextOf("Gameplay/Hud/Info").find("could not start"), std::string::npos);
}

TEST(GameplayLevelScreens, ATapOnTheJudgeLineAsABlockArrivesIsJudged) {
    QuietLog quiet;
    Game game(PLANETBLUPI + "/music007.mid", false);
    Engine::Driver driver(game.app, 1.0f / 60);
    GameplayLevelScheduler& level = game.Level();
    ASSERT_NE(level.Session(), nullptr);
    auto& manager = level.Session()->Manager();
    auto& scoring = level.Session()->Scoring();
    // Just past the countdown of 2.5 s, so the play has started while the piece has barely begun.
    driver.Advance(2.6f);
    ASSERT_TRUE(level.HasStarted());
    // Wait for a block due within a frame, then tap where it crosses the line.
    int touched = 0;
    for (int frame = 0; frame < 60 * 30 && touched < 3; ++frame) {
        driver.Tick();
        for (int i = 0; i < manager.BlockCount(); ++i) {
            const Block& block = manager.BlockAt(i);
            // A long block is judged at its head and again at its tail, so a plain tap does not
            // settle it.
            if (block.type == BlockType::LONG) continue;
            const float offset = manager.GetOffsetInSeconds(static_cast<float>(block.note->start));
            // A positive offset means the note is still ahead. The small margin keeps rounding
            // from skipping a block that is exactly one frame away, which would already be past at
            // the next look.
            if (offset > 0 && offset <= 1.0f / 60 + 1e-4f) {
                const int before = scoring.JudgmentCount();
                driver.ClickAt({block.x, manager.judgeHeight});
                EXPECT_GT(scoring.JudgmentCount(), before);
                ++touched;
                // The click has been judged and may have changed the list of blocks, so the index
                // and the block reference are not used again in this frame.
                break;
            }
        }
    }
    EXPECT_EQ(touched, 3);
    // A tap may come up to a frame early, so great is accepted beside perfect.
    EXPECT_GE(scoring.perfectCount + scoring.greatCount, 3);
    EXPECT_GT(scoring.score, 0);
}

TEST(GameplayLevelScreens, SettingsThatCannotBePlayedFallBackWithAHintAndNoUpload) {
    QuietLog quiet;
    Game game("", false, 320, 180, [](Game& g) { g.config.playbackSpeed = 0; });
    Engine::Driver driver(game.app, 1.0f / 30);
    GameplayLevelScheduler& level = game.Level();
    ASSERT_NE(level.Session(), nullptr);
    // A speed of 0 would never move the clock. The level plays at normal speed instead of refusing
    // to start.
    EXPECT_EQ(level.PlaybackSpeed(), 1);
    ASSERT_FALSE(level.Hints().empty());
    EXPECT_NE(driver.TextOf("Gameplay/Hud/Hint").find("playbackSpeed 0 is out of range"), std::string::npos);
    // The player did not get the settings asked for, so the play must not count as a regular one.
    EXPECT_FALSE(level.Session()->Scoring().shouldUploadTrial);
    driver.Advance(3);
    EXPECT_TRUE(level.HasStarted());

    // Restart from the pause page reports a withdrawn play and starts over.
    driver.Click("Gameplay/Hud/PauseButton");
    driver.Advance(0.3f);
    driver.Click("PausePage/RestartButton");
    driver.Tick(2);
    EXPECT_EQ(game.reports, 1);
    EXPECT_TRUE(game.result->withdrew);
    EXPECT_EQ(game.app.CurrentLevel(), GAMEPLAY);
    // Asks for the level again, since the restart made a new one, which stands before its
    // countdown.
    EXPECT_FALSE(game.Level().HasStarted());
}

TEST(GameplayLevelScreens, OnlyAPlayOfTheDefaultChartIsUploaded) {
    QuietLog quiet;
    ChartCounts standardChart;
    {
        // The inner scope ends this game before the next one is made. The counts are copied out
        // because the chart goes with the level.
        Game standard("", false, 320, 180);
        ASSERT_NE(standard.Level().Session(), nullptr);
        standardChart = CountsOf(standard.Level().Session()->Manager().Chart());
        EXPECT_TRUE(standard.Level().Session()->Scoring().shouldUploadTrial);
    }
    // Every held note a long block: another chart, which the service would refuse.
    Game other("", false, 320, 180, [](Game& g) { g.config.shortBlockMaxTime = g.config.instantBlockMaxTime; });
    ASSERT_NE(other.Level().Session(), nullptr);
    // Equal limits leave no length for a short block, so notes above them turn into long ones.
    // Were the counts still the same, the check below would prove nothing, hence the ASSERT.
    ASSERT_NE(CountsOf(other.Level().Session()->Manager().Chart()), standardChart);
    EXPECT_FALSE(other.Level().Session()->Scoring().shouldUploadTrial);
}

TEST(GameplayLevelScreens, AKeyLiftedWhilePausedReleasesItsHoldOnResume) {
    QuietLog quiet;
    Game game("", false, 320, 180, [](Game& g) {
        g.config.keyboardMode = true;
        g.config.difficultyPreset = GameplayConfigProto::DifficaultyPresetEnum::CUSTOM;
    });
    Engine::Driver driver(game.app, 1.0f / 60);
    GameplayLevelScheduler& level = game.Level();
    ASSERT_NE(level.Session(), nullptr);
    ASSERT_TRUE(level.Applied().keyboardMode);
    auto& manager = level.Session()->Manager();
    // Without a long block in the chart, the search below could not find a hold to test.
    ASSERT_TRUE(std::any_of(manager.Chart().begin(), manager.Chart().end(),
                            [](const BlockInfo& info) { return info.type == BlockType::LONG; }));
    driver.Advance(2.6f);
    const KeyLane* held = nullptr;
    // Both loops stop as soon as a key is found, so it is pressed in the frame just before the
    // block is due.
    for (int frame = 0; frame < 60 * 20 && held == nullptr; ++frame) {
        driver.Tick();
        for (int i = 0; i < manager.BlockCount() && held == nullptr; ++i) {
            const Block& block = manager.BlockAt(i);
            const float offset = manager.GetOffsetInSeconds(static_cast<float>(block.note->start));
            if (block.type == BlockType::LONG && offset > 0 && offset <= 1.0f / 60 + 1e-4f) {
                // Lanes index the key list directly, and at() throws if a lane had no key. The
                // pointer is into the level's own settings, so it is valid while this level lives.
                held = &level.Applied().keyLanes.at(static_cast<std::size_t>(block.lane));
            }
        }
    }
    ASSERT_NE(held, nullptr);
    const Engine::KeyCode key = *Engine::KeyCodeFromName(held->key);
    driver.KeyDown(key);
    // A hold is filed under the key's touch id, the same id a finger would have, so it can be
    // looked up by it here and after the pause.
    ASSERT_NE(manager.HeldBlock(held->touchId), nullptr);

    driver.Back();  // Escape pauses
    ASSERT_TRUE(level.IsPaused());
    // The key goes up while the level ignores play input. On resume the level must notice that the
    // key is no longer down, or the hold would go on without a finger.
    driver.KeyUp(key);
    driver.Advance(0.5f);
    EXPECT_NE(manager.HeldBlock(held->touchId), nullptr);  // nothing moves while paused
    const int judged = level.Session()->Scoring().JudgmentCount();
    driver.Back();  // and resumes
    driver.Advance(0.3f);
    EXPECT_FALSE(level.IsPaused());
    EXPECT_EQ(manager.HeldBlock(held->touchId), nullptr);
    // At least one more, not exactly one, because other blocks may be missed in the 0.3 s after
    // the resume.
    EXPECT_GE(level.Session()->Scoring().JudgmentCount(), judged + 1);  // the tail, released early
}

TEST(GameplayLevelScreens, TheAudioCallbackRendersThePlayUntilTheLevelGoes) {
    QuietLog quiet;
    Engine::PulledAudioOutput audio;
    audio.Open({.sampleRate = 22050, .bufferSize = 256});
    Game game(PLANETBLUPI + "/music007.mid", true, 320, 180, [&audio](Game& g) { g.audio = &audio; });
    Engine::Driver driver(game.app, 1.0f / 30);
    // The synthesizer must run at the output's own rate, or the piece would sound at the wrong
    // pitch.
    EXPECT_EQ(game.Level().Synth()->GetTable().sampleRate, 22050);
    // Pulls 735 samples, one frame at 22050 Hz and 30 frames a second, and returns the loudest. A
    // call uses up that sound, so it must be made once per frame.
    auto loudest = [&audio] {
        float peak = 0;
        for (float sample : audio.Pull(735)) peak = std::max(peak, std::fabs(sample));
        return peak;
    };
    // As the audio thread would: a frame's worth of sound after every frame.
    float peak = 0;
    for (int frame = 0; frame < 30 * 8; ++frame) {
        driver.Tick();
        peak = std::max(peak, loudest());
    }
    EXPECT_GT(peak, 0.001f);
    driver.Click("Gameplay/Hud/PauseButton");
    driver.Advance(0.3f);
    driver.Click("PausePage/StopButton");
    driver.Tick(2);
    ASSERT_EQ(game.app.CurrentLevel(), MENU);
    // Exactly zero and not merely quiet: with the level gone, nothing may write into the buffer
    // any more.
    EXPECT_EQ(loudest(), 0);  // the callback went with the level
}

TEST(GameplayLevelScreens, APieceWithNothingToPlaySaysSoInsteadOfAnEmptyResult) {
    using MidiFixture::Bytes;
    const Bytes scale = {0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0x90, 64, 100, 0x83, 0x60, 0x80, 64, 0};
    const Bytes end = {0x00, 0xFF, 0x2F, 0x00};
    struct Case {
        const char* name;
        Bytes file;
        bool noTrackChosen;
        const char* reason;
    };
    const Case cases[] = {
        {"no notes", MidiFixture::File(0, 480, {MidiFixture::Concat({{0x00, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20}, end})}),
         false, "This piece has no notes."},
        // 0xF4 is no status a file may hold: reading stops before the notes.
        {"stray byte", MidiFixture::File(0, 480, {MidiFixture::Concat({{0x00, 0xF4}, scale, end})}), false,
         "The file's notes could not be read: a stray system byte at byte 23 ends it."},
        {"no track chosen", MidiFixture::File(0, 480, {MidiFixture::Concat({scale, end})}), true,
         "None of the tracks chosen to play has notes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so its effect covers this case's game and ends with it.
        QuietLog quiet;
        Game game("", true, 320, 180, [&c](Game& g) {
            g.midiFile = std::make_shared<Dozud::V3::MidiFile>(c.file);
            if (c.noTrackChosen) {
                auto config = Lumavell::Storage::Protos::Json::V1::MidiSynthConfigProto::CreateDefault(
                    Dozud::V3::NoteSequenceCollection(g.midiFile));
                // Switching off every sequence leaves a file that has notes but none to play, a
                // different reason from a file without notes.
                for (auto& entry : config.sequenceStateList) entry.shouldUseInGame = false;
                // Track choices are stored under the Base64 SHA-256 hash of the file's bytes. The
                // key must come from the same file the game is given, or the level would not find
                // them and would play the piece.
                g.synthConfigs.synthConfigDict[Lumavell::Net::MiscHelper::GetBase64EncodedSha256Hash(
                    std::span<const std::uint8_t>(g.midiFile->bytes))] = config;
            }
        });
        Engine::Driver driver(game.app, 1.0f / 30);
        EXPECT_EQ(game.Level().NothingToPlay(), c.reason);
        // Far beyond the countdown, so a level that merely started late would be caught here.
        driver.Advance(20);
        // No play starts, so none ends with an empty score.
        EXPECT_EQ(game.app.CurrentLevel(), GAMEPLAY);
        EXPECT_FALSE(game.Level().HasStarted());
        EXPECT_EQ(game.reports, 0);
        EXPECT_TRUE(driver.IsVisible("ReadyPage"));
        EXPECT_EQ(driver.TextOf("ReadyPage/ReadyText"), "Nothing to play");
        EXPECT_EQ(driver.TextOf("ReadyPage/Tip"), c.reason);
        // The cases take turns with the two ways out, Escape and the page's own button. Both must
        // lead to the menu without a report.
        if (c.noTrackChosen) {
            driver.Back();
        } else {
            driver.Click("ReadyPage/BackButton");
        }
        driver.Tick(2);
        EXPECT_EQ(game.app.CurrentLevel(), MENU);
        EXPECT_EQ(game.reports, 0);
    }
}

TEST(GameplayLevelScreens, LosingFocusDuringTheCountdownPausesAndTheCountdownRunsAgainOnResume) {
    QuietLog quiet;
    Game game(PLANETBLUPI + "/music007.mid", false);
    Engine::Driver driver(game.app, 1.0f / 30);
    GameplayLevelScheduler& level = game.Level();
    ASSERT_NE(level.Session(), nullptr);
    // Loses the focus inside the countdown, before any play has begun.
    driver.Advance(1);
    game.app.NotifyFocus(false);
    driver.Advance(5);  // far past the countdown's 2.5 s
    EXPECT_TRUE(level.IsPaused());
    EXPECT_FALSE(level.HasStarted());
    EXPECT_TRUE(driver.IsVisible("PausePage"));

    game.app.NotifyFocus(true);
    driver.Click("PausePage/ResumeButton");
    driver.Advance(0.5f);
    EXPECT_FALSE(level.IsPaused());
    EXPECT_FALSE(level.HasStarted());  // the whole countdown again
    EXPECT_EQ(driver.TextOf("ReadyPage/ReadyText"), GameplayPages::READY_TEXT);
    // With the half second above this makes three seconds since the resume, enough for a full
    // countdown of 2.5 s.
    driver.Advance(2.5f);
    EXPECT_TRUE(level.HasStarted());
}

// Keys pressed exactly as their blocks' notes are heard (the device's output
// latency later), each stamped with that moment and seen by the frame after:
// on time on average at every frame rate.
TEST(GameplayLevelScreens, KeysAreJudgedAtTheirEventTimeAtEveryFrameRateAndOutputLatency) {
    QuietLog quiet;
    struct Case {
        float fps;
        double outputLatency;
    };
    for (const Case c : {Case{30, 0}, Case{60, 0}, Case{144, 0}, Case{60, 0.03}}) {
        const float fps = c.fps;
        SCOPED_TRACE(testing::Message() << fps << " fps, output latency " << c.outputLatency);
        Engine::PulledAudioOutput audio;
        audio.Open({.sampleRate = 22050, .bufferSize = 256});
        // Set before the game is made, so the level knows this delay from its start.
        audio.outputLatencySeconds = c.outputLatency;
        Game game(PLANETBLUPI + "/music007.mid", false, 480, 270, [&audio](Game& g) {
            g.audio = &audio;
            g.config.keyboardMode = true;
            g.config.difficultyPreset = GameplayConfigProto::DifficaultyPresetEnum::LUNATIC;
            g.config.shortBlockMaxTime = 1e9f;  // presses only
        });
        Engine::Driver driver(game.app, 1 / fps);
        GameplayLevelScheduler& level = game.Level();
        ASSERT_NE(level.Session(), nullptr);
        auto& manager = level.Session()->Manager();
        const auto& keyLanes = level.Applied().keyLanes;
        ASSERT_FALSE(keyLanes.empty());
        driver.Advance(2.6f);
        ASSERT_TRUE(level.HasStarted());
        // Keys pushed down in one frame, to be lifted in the next. The lifts are queued before the
        // new presses, so a key that is needed twice in a row is up again before it goes down.
        std::vector<Engine::KeyCode> release;
        for (int frame = 0; frame < static_cast<int>(fps * 20); ++frame) {
            driver.Tick();
            for (Engine::KeyCode key : release) game.app.PushEvent({.type = Engine::InputEventType::KeyUp, .key = key});
            release.clear();
            const float now = level.Session()->Sequencer().ticks;
            // The inverse of the seconds one tick takes: at 0.002 s a tick this is 500 ticks a
            // second.
            const float ticksPerSecond = 1 / level.Session()->Sequencer().ToSeconds(1);
            for (int i = 0; i < manager.BlockCount(); ++i) {
                const Block& block = manager.BlockAt(i);
                // The moment the note is heard: its start in ticks plus the output latency turned
                // into ticks.
                const float start = static_cast<float>(block.note->start) +
                                    static_cast<float>(c.outputLatency) * ticksPerSecond;
                // Keeps the notes heard after now and no later than one frame ahead. At 60 frames
                // and 480 ticks a second that is the next 8 ticks. The next frame's window begins
                // where this one ends, so a block is normally pressed once.
                if (start <= now || start > now + ticksPerSecond / fps) continue;
                const Engine::KeyCode key = *Engine::KeyCodeFromName(
                    keyLanes[static_cast<std::size_t>(block.lane)].key);
                Engine::InputEvent down{.type = Engine::InputEventType::KeyDown, .key = key};
                // Stamps the press with its real moment and not with the frame that will see it: a
                // note 4 ticks ahead at 500 ticks a second gets a time 0.008 s from now.
                down.time = game.app.Time() + (start - now) / ticksPerSecond;
                game.app.PushEvent(down);
                release.push_back(key);
            }
        }
        const auto& offsets = level.Session()->Scoring().offsetList;
        // Enough presses for a meaningful average, and no division by zero below.
        ASSERT_GT(offsets.size(), 20u);
        double sum = 0;
        for (float offset : offsets) sum += offset;
        // Within a millisecond. Judging by frame time would show up as a shift of several
        // milliseconds, since a frame at 30 a second lasts 33.
        EXPECT_NEAR(sum / static_cast<double>(offsets.size()), 0, 0.001);
    }
}

// The screens ask the app's translator for their texts: the ready, pause and
// settings pages show its answers, and texts it does not know stay as written.
TEST(GameplayLevelScreens, ThePagesShowTheirTextsInTheTranslatorsLanguage) {
    QuietLog quiet;
    const std::map<std::string, std::string> german{
        {"Ready?", "Bereit?"},
        {"Settings", "Einstellungen"},
        {"Difficulty", "Schwierigkeit"},
        {"Paused", "Pause"},
        {"Resume", "Weiter"},
        {"Gameplay settings", "Spieleinstellungen"},
        {"Timing", "Timing (de)"},
        {"Playback speed", "Wiedergabetempo"},
    };
    std::vector<std::string> namespaces;
    // The function refers to the map and the vector above, so it must be removed before they are
    // destroyed.
    SetScreenTranslator([&](const std::string& text, const std::string& ns) {
        namespaces.push_back(ns);
        const auto found = german.find(text);
        return found != german.end() ? found->second : text;
    });
    // Takes the translator out again however the test ends, since it is shared by the whole
    // program. Locals are destroyed in reverse order, so the game goes first, then the translator,
    // and then what it refers to.
    struct Reset {
        ~Reset() { SetScreenTranslator({}); }
    } reset;
    Game game(PLANETBLUPI + "/music007.mid", false);
    Engine::Driver driver(game.app, 1.0f / 30);
    driver.Advance(0.1f);
    EXPECT_EQ(driver.TextOf("ReadyPage/ReadyText"), "Bereit?");
    EXPECT_EQ(driver.TextOf("ReadyPage/ConfigButton/Text"), "Einstellungen");
    EXPECT_EQ(driver.TextOf("ReadyPage/Choices/DifficultyLabel"), "Schwierigkeit");
    // This text is not in the map, so the translator returns it unchanged.
    EXPECT_EQ(driver.TextOf("ReadyPage/Choices/TrackLabel"), "Track you play");
    // Every request so far must have named the same namespace, so the count of matches equals the
    // number of requests.
    EXPECT_EQ(std::count(namespaces.begin(), namespaces.end(), "ui.app"), static_cast<long>(namespaces.size()));

    // Losing the focus opens the pause page without a click on the pause button.
    game.app.NotifyFocus(false);
    driver.Advance(0.5f);
    EXPECT_EQ(driver.TextOf("PausePage/Title"), "Pause");
    EXPECT_EQ(driver.TextOf("PausePage/ResumeButton/Text"), "Weiter");
    EXPECT_EQ(driver.TextOf("PausePage/StopButton/Text"), "Stop");
    game.app.NotifyFocus(true);

    driver.Click("PausePage/ConfigButton");
    driver.Advance(0.5f);
    EXPECT_EQ(driver.TextOf("ConfigPage/Panel/Title"), "Spieleinstellungen");
    // The object is still found under "Timing" while its title shows the translation: translating
    // changes the shown text, not the names in the path.
    EXPECT_EQ(driver.TextOf(std::string(LIST) + "Timing/Title"), "Timing (de)");
    EXPECT_EQ(driver.TextOf(std::string(LIST) + "playbackSpeed/Name"), "Wiedergabetempo");
}
