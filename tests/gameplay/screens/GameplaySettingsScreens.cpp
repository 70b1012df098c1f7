// The settings page and the ready page as a player meets them: driven
// through the engine's driver on real pieces, with screenshots to look at.

#include <gtest/gtest.h>

#include <filesystem>
#include <span>

#include "LevelTestGame.h"
#include "engine/Driver.h"
#include "engine/Dropdown.h"
#include "engine/ScrollView.h"
#include "engine/TextInput.h"
#include "engine/Texture.h"
#include "storage/MiscHelper.h"
#include "support/ScreenshotPath.h"
#include "toolkit/Easing.h"

using namespace GameplayTest;
using Preset = GameplayConfigProto::DifficaultyPresetEnum;

namespace {

// Saves the current frame as a PNG under the given name, without extension, and hands back where
// it went. It checks nothing about the picture, so what a test requires still needs its own
// expectations.
std::filesystem::path Shot(Engine::Driver& driver, const std::string& name) {
    const std::filesystem::path path = Lumavell::Testing::ScreenshotPath(name + ".png");
    driver.Screenshot()->SavePng(path);
    return path;
}

}  // namespace

TEST(GameplaySettingsScreens, TheSettingsPageGroupsLabelledRowsWithUnitsAndOneEasingChoice) {
    QuietLog quiet;
    Game game(PLANETBLUPI + "/music003.mid", false, 1280, 720);
    // The second argument is the length of one frame in seconds, so Advance(0.6f) below runs about
    // 18 frames.
    Engine::Driver driver(game.app, 1.0f / 30);
    driver.Click("ReadyPage/ConfigButton");
    driver.Advance(0.6f);
    // An assertion rather than an expectation: the lookups below go to nodes inside this page and
    // mean nothing if it did not open.
    ASSERT_TRUE(driver.IsVisible("ConfigPage/Panel"));
    // Each group's name is both part of its node path and the expected heading, so a group renamed
    // in only one of the two places fails here.
    for (const char* group : {"Timing", "Blocks", "Colours", "Keyboard", "Effects"})
        EXPECT_EQ(driver.TextOf(std::string(LIST) + group + "/Title"), group);
    EXPECT_EQ(driver.TextOf(std::string(LIST) + "cacheTime/Name"), "Blocks appear ahead by");
    EXPECT_EQ(driver.TextOf(std::string(LIST) + "cacheTime/Unit"), "beats");
    EXPECT_EQ(driver.TextOf(std::string(LIST) + "maxTouchMoveSpeed/Unit"), "px/s");
    Shot(driver, "settings-page");

    // One drop-down per easing: family and phase in one choice, the whole value written.
    auto& approach = driver.Widget<Engine::Dropdown>(std::string(LIST) + "cacheEasingType/Control");
    // Value() is an index into the options. Comparing the label at that index keeps the test
    // independent of the order of the list.
    EXPECT_EQ(approach.options[static_cast<std::size_t>(approach.Value())], "Quad Out");
    // Turns the label into its index. The label must be in the list: if it were missing, find
    // would return end() and the index would be options.size(), one past the last entry.
    approach.SetValue(static_cast<int>(std::find(approach.options.begin(), approach.options.end(), "Bounce InOut") -
                                       approach.options.begin()));
    EXPECT_EQ(game.config.cacheEasingType, Uif::EsType::BounceInOut);
    EXPECT_FALSE(driver.Exists(std::string(LIST) + "cacheEasingTypeFunc"));
}

TEST(GameplaySettingsScreens, SwatchesShowEveryHueWhileColoursAreRandomAndTheTextsColourOtherwise) {
    QuietLog quiet;
    Game game(PLANETBLUPI + "/music003.mid", false, 1280, 720);
    Engine::Driver driver(game.app, 1.0f / 30);
    driver.Click("ReadyPage/ConfigButton");
    driver.Advance(0.6f);
    const std::string swatch = std::string(LIST) + "shortBlockColor/Swatch";
    // The rest depends on random colours being on at first, because Toggle below flips the setting
    // instead of setting it to a given state.
    ASSERT_TRUE(game.config.useRandomColor);
    // The texture tells the two states apart: set while the swatch shows the hues, null once it
    // shows one plain colour.
    EXPECT_NE(driver.Find(swatch).image->texture, nullptr);
    // Called only for its effect on the page before the screenshot. The row path it returns is
    // used at the next call, where "/Control" is appended.
    InView(driver, "useRandomColor");
    Shot(driver, "settings-colours");
    driver.Toggle(InView(driver, "useRandomColor") + "/Control");
    EXPECT_FALSE(game.config.useRandomColor);
    EXPECT_EQ(driver.Find(swatch).image->texture, nullptr);
    EXPECT_EQ(driver.Find(swatch).image->color, (Engine::Color{1, 0, 0, 1}));  // "#ff0000"
    // Empty text must not leave the former red on the swatch: the colour becomes fully
    // transparent.
    Retype(driver, std::string(LIST) + "shortBlockColor/Control", "");
    EXPECT_EQ(driver.Find(swatch).image->color.a, 0);  // no colour in the text
}

TEST(GameplaySettingsScreens, AnEditedGenerationFieldMakesTheDifficultyCustomAndHoldsAtTheNextStart) {
    QuietLog quiet;
    Game game(PLANETBLUPI + "/music003.mid", false, 1280, 720,
              [](Game& g) { g.config.difficultyPreset = Preset::HARD; });
    // The setup callback set only the preset. The 400 checked next shows that starting the game
    // copied the preset's values into the single fields.
    Engine::Driver driver(game.app, 1.0f / 30);
    EXPECT_EQ(game.config.maxTouchMoveSpeed, 400);  // the preset's
    driver.Click("ReadyPage/ConfigButton");
    driver.Advance(0.6f);
    // 250 differs from the 400 of HARD, so every later check can tell the edited value from the
    // preset's.
    Retype(driver, InView(driver, "maxTouchMoveSpeed") + "/Control", "250");
    driver.Submit();
    EXPECT_EQ(game.config.maxTouchMoveSpeed, 250);
    EXPECT_EQ(game.config.difficultyPreset, Preset::CUSTOM);
    EXPECT_NE(driver.TextOf("ConfigPage/Panel/Difficulty").find("CUSTOM"), std::string::npos);
    driver.Click("ConfigPage/Panel/BackButton");
    driver.Advance(0.2f);
    // Leaving the settings starts the level anew, so the scheduler is asked for again through
    // Current(), and checked before it is dereferenced below.
    ASSERT_NE(GameplayLevelScheduler::Current(), nullptr);
    // If the new start applied HARD again, this would be back at 400. CUSTOM has to leave the
    // fields alone, and the generator must receive the same 250.
    EXPECT_EQ(game.config.maxTouchMoveSpeed, 250);
    EXPECT_EQ(GameplayLevelScheduler::Current()->Session()->Manager().generator.maxTouchMoveVelocity, 250);
}

TEST(GameplaySettingsScreens, ThePausePageOpensTheSettingsAndTheirBackRestartsThePlay) {
    QuietLog quiet;
    Game game(PLANETBLUPI + "/music007.mid", false, 1280, 720);
    Engine::Driver driver(game.app, 1.0f / 30);
    // Three seconds outlast the ready page, so the play is running when Back is pressed and Back
    // pauses it.
    driver.Advance(3);
    ASSERT_TRUE(game.Level().HasStarted());
    driver.Back();
    driver.Advance(0.3f);
    ASSERT_TRUE(game.Level().IsPaused());
    driver.Click("PausePage/ConfigButton");
    driver.Advance(0.6f);
    EXPECT_TRUE(driver.IsVisible("ConfigPage/Panel"));
    EXPECT_FALSE(driver.IsVisible("PausePage"));
    driver.Back();  // Escape leaves the page as it is: its Back decides
    EXPECT_TRUE(driver.IsVisible("ConfigPage/Panel"));
    EXPECT_TRUE(game.Level().IsPaused());
    driver.Click("ConfigPage/Panel/BackButton");
    driver.Advance(0.2f);
    // Going back from the settings ends the paused play as withdrawn and reports it exactly once.
    // The level then shown has not started yet.
    EXPECT_EQ(game.reports, 1);
    ASSERT_TRUE(game.result.has_value());
    EXPECT_TRUE(game.result->withdrew);
    EXPECT_FALSE(game.Level().HasStarted());
}

TEST(GameplaySettingsScreens, TheReadyPageOffersDifficultyAndTrackAndAChoiceReloadsWithIt) {
    QuietLog quiet;
    Game game(PLANETBLUPI + "/music003.mid", false, 1280, 720);
    Engine::Driver driver(game.app, 1.0f / 30);
    // This reference serves only up to the first choice below. A choice reloads the level, and
    // from then on the test asks Current() for the scheduler.
    GameplayLevelScheduler& level = game.Level();
    ASSERT_NE(level.Session(), nullptr);
    // The player's default is the busiest melodic sequence, not sequence 0.
    ASSERT_EQ(level.GameSequences().size(), 1u);
    // Finds the largest note count among the melodic sequences. Channel 9, counted from zero, is
    // the percussion channel of General MIDI, so a drum part with more notes must not win. Counts
    // are compared, not sequences, so a tie between two equally busy ones passes whichever was
    // picked.
    std::size_t most = 0;
    for (const auto& sequence : level.Collection()->sequences)
        if (sequence.channel != 9) most = std::max(most, sequence.notes.size());
    EXPECT_EQ(level.GameSequences().front()->notes.size(), most);
    EXPECT_TRUE(driver.IsVisible("ReadyPage/Choices/Track"));
    EXPECT_EQ(driver.TextOf("ReadyPage/Choices/Difficulty/Label"), "BEGINNER");
    driver.Advance(0.8f);
    Shot(driver, "ready-page");

    // Opening a list holds the ready animation.
    driver.Click("ReadyPage/Choices/Difficulty");
    // Elsewhere in these tests a level has started after 2.6 to 3 seconds, so four seconds would
    // be enough to start this one if the open list did not hold it.
    driver.Advance(4);
    EXPECT_FALSE(level.HasStarted());
    // Entry 3 is HARD, as the check after the reload confirms. The two ticks give the reload time
    // to happen.
    driver.Widget<Engine::Dropdown>("ReadyPage/Choices/Difficulty").SetValue(3);
    driver.Tick(2);
    EXPECT_EQ(game.config.difficultyPreset, Preset::HARD);
    ASSERT_NE(GameplayLevelScheduler::Current(), nullptr);
    // The reloaded generator has the 400 that HARD stands for, so the choice reached the play and
    // not just the configuration.
    EXPECT_EQ(GameplayLevelScheduler::Current()->Session()->Manager().generator.maxTouchMoveVelocity, 400);

    // Another track: stored in the piece's track configuration, played after the reload.
    auto& tracks = driver.Widget<Engine::Dropdown>("ReadyPage/Choices/Track");
    // Two entries are needed for there to be another track: with entry 0 selected the test takes
    // 1, otherwise it takes 0.
    ASSERT_GT(tracks.options.size(), 1u);
    const int other = tracks.Value() == 0 ? 1 : 0;
    // A copy of the label, since choosing it reloads the page. Afterwards the drop-down is looked
    // up again instead of using the old reference.
    const std::string wanted = tracks.options[static_cast<std::size_t>(other)];
    tracks.SetValue(other);
    driver.Tick(2);
    // One entry for one piece: the choice was stored under this piece alone.
    ASSERT_EQ(game.synthConfigs.synthConfigDict.size(), 1u);
    auto& again = driver.Widget<Engine::Dropdown>("ReadyPage/Choices/Track");
    EXPECT_EQ(again.options[static_cast<std::size_t>(again.Value())], wanted);
}

TEST(GameplaySettingsScreens, AFirstBlockLongAfterTheStartIsAnnouncedOnTheReadyPage) {
    QuietLog quiet;
    // Sequence 0 of music003 has a few notes only, late in the piece.
    Game game(PLANETBLUPI + "/music003.mid", false, 1280, 720, [](Game& g) {
        const auto file = std::make_shared<Dozud::V3::MidiFile>(ReadFile(PLANETBLUPI + "/music003.mid"));
        const Dozud::V3::NoteSequenceCollection collection(file);
        auto config = Lumavell::Storage::Protos::Json::V1::MidiSynthConfigProto::CreateDefault(collection);
        // Writes the flag of every entry, true for sequence 0 and false for the others, so
        // whatever the default had picked is switched off as well.
        for (auto& entry : config.sequenceStateList) entry.shouldUseInGame = entry.sequenceIndex == 0;
        // The key is a hash of the file's bytes, not its path. It has to be built from the same
        // content the game loads, or the game would not find this configuration.
        g.synthConfigs.synthConfigDict[Lumavell::Net::MiscHelper::GetBase64EncodedSha256Hash(
            std::span<const std::uint8_t>(file->bytes))] = config;
    });
    Engine::Driver driver(game.app, 1.0f / 30);
    // Makes sure the piece really is a case for the notice before the text is checked.
    EXPECT_GT(game.Level().FirstBlockSeconds(), GameplayLevelScheduler::FIRST_BLOCK_NOTICE_SECONDS);
    EXPECT_NE(driver.TextOf("ReadyPage/Tip").find("The first block comes after about"), std::string::npos)
        << driver.TextOf("ReadyPage/Tip");
}

TEST(GameplaySettingsScreens, TheFirstBlockComesWithinAFewSecondsOrTheReadyPageSaysWhen) {
    QuietLog quiet;
    // The file names are built from one digit, which is why the loop ends at 9: a 10 would give
    // "music0010".
    for (int piece = 0; piece <= 9; ++piece) {
        Game game(PLANETBLUPI + "/music00" + std::to_string(piece) + ".mid", false, 640, 360);
        Engine::Driver driver(game.app, 1.0f / 30);
        const float first = game.Level().FirstBlockSeconds();
        const bool announced = driver.TextOf("ReadyPage/Tip").find("first block") != std::string::npos;
        // Checked in both directions: a late first block must be announced, and an early one must
        // not be. A time exactly at the limit counts as early.
        EXPECT_EQ(announced, first > GameplayLevelScheduler::FIRST_BLOCK_NOTICE_SECONDS) << piece << ": " << first;
        // The time said is when the first block reaches the line, give or take a frame.
        if (!announced) continue;
        // Long enough for the ready page to end. Counting begins only after this, so the play may
        // already be a little way in, which the tolerance below absorbs.
        driver.Advance(2.6f);
        ASSERT_TRUE(game.Level().HasStarted());
        const auto& scoring = game.Level().Session()->Scoring();
        float waited = 0;
        // The limit keeps a block that never gets judged from looping forever. It still fails
        // then, since first + 5 lies far outside the accepted range: with first at 10 s, the check
        // accepts 9 to 12 s.
        while (scoring.JudgmentCount() == 0 && waited < first + 5) {
            driver.Tick();
            waited += driver.frameTime;
        }
        // Unplayed, the first block is judged a Miss once its grace (one beat) has passed.
        EXPECT_NEAR(waited, first + 0.5f, 1.5f) << piece;
    }
}

TEST(GameplaySettingsScreens, TheHudKeepsItsPartsApartInPortraitAndLandscapeAndTheProgressBarShowsFromTheStart) {
    QuietLog quiet;
    struct Window {
        int width, height;
        const char* shot;
    };
    for (const Window window : {Window{540, 960, "portrait-hud"}, Window{1280, 720, "landscape-hud"}}) {
        // With true as the second argument the combo grows without any input from the test, which
        // the wait for a combo below relies on.
        Game game(PLANETBLUPI + "/music001.mid", true, window.width, window.height);
        Engine::Driver driver(game.app, 1.0f / 30);
        driver.Advance(3);
        ASSERT_TRUE(game.Level().HasStarted());
        // From the start a track across the top shows where the bar will grow...
        const Engine::Node& track = driver.Find("Gameplay/Hud/ProgressTrack");
        EXPECT_GE(track.localRect.height, 6);
        EXPECT_EQ(track.localRect.width, game.app.scene.CanvasSize().x);
        // ...and the bar grows in a light colour before any judgment (not black).
        const Engine::Node& bar = driver.Find("Gameplay/Hud/ProgressBar");
        // The bar has to be wider than 4 units before the screenshot, because the pixel sampled
        // below lies 2 units from the left edge.
        ASSERT_TRUE(driver.AdvanceUntil([&] { return bar.localRect.width > 4; }, 20));
        auto shot = driver.Screenshot();
        const float scale = game.app.scene.ScaleFactor();
        // Canvas units times the scale factor give screen pixels. The bar runs along the top, and
        // row Height() - 2 is there because rows count upwards from the bottom.
        const Engine::Color32 cell = shot->GetPixel(static_cast<int>(2 * scale), shot->Height() - 2);
        // The three channels must average more than 150 of 255; black would add up to 0.
        EXPECT_GT(cell.r + cell.g + cell.b, 3 * 150) << window.shot;

        driver.AdvanceUntil([&] { return game.Level().Session()->Scoring().combo >= 8; }, 60);
        const char* parts[] = {"Gameplay/Hud/PauseButton", "Gameplay/Hud/Info",     "Gameplay/Hud/Auto",
                               "Gameplay/Hud/Score",       "Gameplay/Hud/Accuracy", "Gameplay/Hud/Hint",
                               "Gameplay/Hud/Combo",       "Gameplay/Hud/Judgment"};
        for (const char* a : parts)
            for (const char* b : parts) {
                // Compares the names as text so that each pair is checked once and no part against
                // itself: the 8 parts give 28 pairs. Auto with Score is checked, Score with Auto
                // is skipped.
                if (std::string(a) >= b) continue;
                const Engine::Rect ra = driver.Find(a).WorldBounds(), rb = driver.Find(b).WorldBounds();
                // Two rectangles overlap when they do so on both axes. The comparisons are strict,
                // so parts that merely touch pass: one ending at x = 100 and another starting at
                // 100 do not overlap.
                const bool overlap = ra.x < rb.x + rb.width && rb.x < ra.x + ra.width && ra.y < rb.y + rb.height &&
                                     rb.y < ra.y + ra.height;
                EXPECT_FALSE(overlap) << window.shot << ": " << a << " (" << ra.x << ", " << ra.y << ", " << ra.width
                                      << " x " << ra.height << ") and " << b << " (" << rb.x << ", " << rb.y << ", "
                                      << rb.width << " x " << rb.height << ")";
            }
        // Every part is on the canvas.
        const Engine::Vec2 canvas = game.app.scene.CanvasSize();
        for (const char* part : parts) {
            const Engine::Rect r = driver.Find(part).WorldBounds();
            EXPECT_GE(r.x, 0) << part;
            // Half a unit of slack allows for rounding at the right edge.
            EXPECT_LE(r.x + r.width, canvas.x + 0.5f) << window.shot << ": " << part;
        }
        Shot(driver, window.shot);
    }
}

TEST(GameplaySettingsScreens, TheResultShowsAReadableGradeAndOffersAConsistentPlaysLatency) {
    QuietLog quiet;
    Game game("", false, 1280, 720);
    PlayResult result;
    result.score = 123456;
    result.accuracy = 0.9525f;
    result.perfectCount = 80;
    result.greatCount = 12;
    result.maxComboCount = 70;
    result.latencySuggestion.offered = true;
    result.latencySuggestion.measurement.tapCount = 92;
    result.latencySuggestion.measurement.medianOffset = 0.031f;
    result.latencySuggestion.suggestedCalibratedSeconds = -0.031f;
    // The result has to be in place before the screen is loaded. It is a copy, so the later change
    // goes through game.result and not through the local variable.
    game.result = result;
    Engine::Driver driver(game.app, 1.0f / 30);
    driver.LoadLevel(RESULT);
    driver.Advance(0.5f);
    // rfind with position 0 can match only at the very start, so this tests for a prefix. An
    // accuracy of 0.9525 must appear as "95.25%", and text may follow.
    EXPECT_EQ(driver.TextOf("Panel/GradeLine").rfind("S  95.25% accuracy", 0), 0u) << driver.TextOf("Panel/GradeLine");
    // The positive median offset of 0.031 s reads as "31 ms early", while the suggested latency
    // has the opposite sign. Using the offer stores that suggestion, in seconds.
    EXPECT_NE(driver.TextOf("Panel/LatencyOffer/Text").find("31 ms early"), std::string::npos);
    Shot(driver, "result-screen");
    driver.Click("Panel/LatencyOffer/UseButton");
    EXPECT_FLOAT_EQ(game.config.audioLatencyOffset, -0.031f);
    EXPECT_EQ(driver.TextOf("Panel/LatencyOffer/UseButton"), "Saved");

    // Without a consistent play there is nothing to offer.
    game.result->latencySuggestion.offered = false;
    // Loads the screen again so that it is built from the changed result. The offer must then be
    // absent altogether, not just hidden.
    driver.LoadLevel(RESULT);
    EXPECT_FALSE(driver.Exists("Panel/LatencyOffer"));
}

TEST(GameplaySettingsScreens, CalibrationMeasuresSteadyTapsStoresTheLatencyAndAsksAgainWhenScattered) {
    QuietLog quiet;
    // Declared before the game, which keeps a pointer to it, so that it is destroyed after the
    // game.
    Engine::PulledAudioOutput audio;
    audio.Open({.sampleRate = 22050, .bufferSize = 220});
    audio.outputLatencySeconds = 0.02;  // what the device reports
    Game game(PLANETBLUPI + "/music007.mid", false, 1280, 720, [&audio](Game& g) { g.audio = &audio; });
    // Frames of 10 ms instead of 33, because a tap can only land on a frame and the lateness to be
    // measured is just 30 ms. One frame is also about the 220 samples pulled per tick at 22050 Hz.
    Engine::Driver driver(game.app, 1.0f / 100);
    driver.Click("ReadyPage/ConfigButton");
    driver.Advance(0.6f);
    driver.Click(std::string(LIST) + "audioLatencyOffset/CalibrateButton");
    LatencyCalibrationPage* page = game.Level().Calibration();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(driver.IsVisible("CalibrationPage"));
    EXPECT_FALSE(driver.IsVisible("ConfigPage"));
    // With no offset stored yet, the assumed latency is just the 20 ms the device reports.
    EXPECT_FLOAT_EQ(page->AssumedLatency(), 0.02f);

    // The clicks sound through the game's synthesizer.
    float loudest = 0;
    // Each frame also pulls its share of audio, and the loudest sample is kept to show later that
    // the clicks were not silent.
    auto tick = [&] {
        driver.Tick();
        for (float sample : audio.Pull(220)) loudest = std::max(loudest, std::fabs(sample));
    };
    // A player who hears each click 30 ms later than the game assumes taps that late.
    auto tapRound = [&](const std::function<double(int)>& lateness) {
        // Starts from the clicks already heard, so that a new round does not answer those of the
        // round before.
        std::size_t tapped = page->HeardClicks().size();
        // Remembers that taps were counted in this round. The count is also 0 at the beginning, so
        // without this flag the round would end on its first frame.
        bool counted = false;
        // Until the page measured: it stopped listening, or it asked again (the count went back to 0).
        for (int frame = 0; frame < 100 * 30 && page->Listening(); ++frame) {
            tick();
            const auto& heard = page->HeardClicks();
            // Taps once for the newest click, on the first frame at or after its time plus the
            // lateness. The old value of tapped serves as the click's index: with 4 answered and 5
            // heard, lateness(4) is used.
            if (heard.size() > tapped && game.app.EventClock() >= heard.back() + lateness(static_cast<int>(tapped))) {
                tapped = heard.size();
                driver.PressKey(Engine::KeyCode::Space);
            }
            counted = counted || page->TapCount() > 0;
            if (counted && page->TapCount() == 0) return;
        }
    };
    // First a scattered round: asked again, nothing stored.
    tapRound([](int k) { return (k % 2 == 0 ? 0.03 : 0.2) + 0.01 * (k % 5); });
    // The lateness jumped between two levels: click 0 was answered after 0.03 s, click 1 after
    // 0.21 s and click 9 after 0.24 s. No single latency fits that.
    EXPECT_FALSE(page->LastMeasurement().consistent);
    EXPECT_NE(driver.TextOf("CalibrationPage/Panel/Result").find("too scattered"), std::string::npos);
    EXPECT_EQ(game.config.audioLatencyOffset, 0);
    // The page goes on listening after a rejected round, so the second round can follow without
    // opening it again.
    EXPECT_TRUE(page->Listening());

    tapRound([](int) { return 0.03; });
    // Shows that the round ended with a measurement and not by running out of its 3000 frames,
    // which would leave the page listening.
    ASSERT_FALSE(page->Listening());
    EXPECT_TRUE(page->LastMeasurement().Accepted());
    EXPECT_GE(page->LastMeasurement().tapCount, MIN_CALIBRATION_TAPS);
    // 30 ms late taps, give or take the frame they are seen in.
    EXPECT_NEAR(game.config.audioLatencyOffset, 0.035f, 0.008f);
    // The stored offset adds to what the device reports: 0.02 + 0.035 = 0.055. The middle is 35 ms
    // and not 30 because a tap lands up to one 10 ms frame after its due time.
    EXPECT_NEAR(page->AssumedLatency(), 0.055f, 0.008f);
    EXPECT_GT(loudest, 0.001f);
    EXPECT_NE(driver.TextOf("CalibrationPage/Panel/Result").find("late"), std::string::npos);
    Shot(driver, "calibration-page");

    // Back shows the settings with the stored value.
    driver.Click("CalibrationPage/Panel/BackButton");
    EXPECT_TRUE(driver.IsVisible("ConfigPage"));
    // Reads the number back from the text field. The comparison allows only a few units in the
    // last place of a float, so the field must show the value with nearly full precision.
    const float shown = std::stof(
        driver.Widget<Engine::TextInput>(std::string(LIST) + "audioLatencyOffset/Control").Text());
    EXPECT_FLOAT_EQ(shown, game.config.audioLatencyOffset);
}
