// The shipped interface table and the gameplay screens in the display
// language: every text of the table is there in German, French and Japanese
// with its placeholders, and the calibration page, the play's own hints and
// the result screen's buttons ask for texts the table has, shown in the
// language (a Japanese calibration page to look at).

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "LevelTestGame.h"
#include "engine/Resources.h"
#include "engine/Texture.h"
#include "gameplay/screens/ScreenText.h"
#include "music/MidiFixture.h"
#include "storage/JsonContext.h"
#include "storage/TranslationProto.h"
#include "support/ScreenshotPath.h"
#include "toolkit/FileRead.h"
#include "toolkit/Format.h"

using namespace GameplayTest;

namespace {

using Lumavell::Storage::Protos::Api::TranslationProto;

// A missing file is reported with EXPECT because the fatal ASSERT macros only compile in functions
// returning void.
std::vector<TranslationProto> InterfaceTable() {
    const std::filesystem::path file = Engine::Resources::Find("translations/Interface");
    EXPECT_FALSE(file.empty());
    return Jsonf::JsonContext().Parse<std::vector<TranslationProto>>(Systemf::ReadFileText(file));
}

// The table in one language as the screens' translator; texts it lacks are
// shown as written and remembered.
struct TableTranslator {
    // The installed function captures this object's address, so the object must stay where it is
    // until its destructor runs. The translator is global, so a second instance would replace the
    // first.
    explicit TableTranslator(const std::string& lang) {
        // Rows of other namespaces are left out, so a text that exists only there counts as
        // missing.
        for (const TranslationProto& t : InterfaceTable())
            if (t.lang == lang && t.ns == "ui.app") texts[*t.src] = *t.text;
        SetScreenTranslator([this](const std::string& text, const std::string&) {
            const auto found = texts.find(text);
            if (found != texts.end()) return found->second;
            // A set keeps a text that is asked for on many frames down to one reported failure.
            missing.insert(text);
            return text;
        });
    }
    // Without this the global translator would go on reading the maps of a destroyed object.
    ~TableTranslator() { SetScreenTranslator({}); }
    std::map<std::string, std::string> texts;
    std::set<std::string> missing;
};

}  // namespace

TEST(ScreenTranslations, EveryTextOfTheTableIsThereOnceInEachLanguageWithItsPlaceholders) {
    std::map<std::string, std::set<std::string>> langsBySource;
    // The namespace is part of the key, so one source text may appear in two namespaces but not
    // twice in the same one.
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    for (const TranslationProto& t : InterfaceTable()) {
        // The lines below dereference all four fields, so a row lacking one has to end the test
        // here.
        ASSERT_TRUE(t.src && t.lang && t.ns && t.text);
        SCOPED_TRACE(*t.lang + ": " + *t.src);
        EXPECT_TRUE(seen.insert({*t.src, *t.lang, *t.ns}).second) << "twice";
        EXPECT_FALSE(t.text->empty());
        EXPECT_TRUE(Systemf::SamePlaceholders(*t.src, *t.text)) << *t.text;
        langsBySource[*t.src].insert(*t.lang);
    }
    // Comparing whole sets catches a language too many as well as one that is missing.
    for (const auto& [src, langs] : langsBySource) EXPECT_EQ(langs, (std::set<std::string>{"de", "fr", "ja"})) << src;
}

TEST(ScreenTranslations, APlaceholderCheckKeepsAWrongTranslationFromTheScreen) {
    // Placeholders may change their order, since word order differs between languages, but each
    // must keep its index and its number format.
    EXPECT_TRUE(Systemf::SamePlaceholders("{0:N0} ms {1}", "{1} {0:N0} ms"));
    EXPECT_TRUE(Systemf::SamePlaceholders("Saved", "Gespeichert"));
    // Doubled braces are literal text, so the words between them may be translated freely.
    EXPECT_TRUE(Systemf::SamePlaceholders("{{literal}} {0}", "{0} {{wörtlich}}"));
    EXPECT_FALSE(Systemf::SamePlaceholders("{0:N0} ms", "{0} ms"));  // the number format lost
    EXPECT_FALSE(Systemf::SamePlaceholders("{0} of {1}", "{0} von {2}"));
    EXPECT_FALSE(Systemf::SamePlaceholders("{0}", "{0"));
    EXPECT_FALSE(Systemf::SamePlaceholders("{0}", "0}"));
}

TEST(ScreenTranslations, TheCalibrationPageSpeaksTheDisplayLanguage) {
    QuietLog quiet;
    Engine::PulledAudioOutput audio;
    // 220 frames at 22050 Hz last about 9.98 ms, nearly one driver step of 10 ms. One pull per
    // tick therefore keeps the sound and the app's clock together.
    audio.Open({.sampleRate = 22050, .bufferSize = 220});
    // Created before the game so that texts set while the game is built are translated too, and
    // destroyed after it.
    TableTranslator japanese("ja");
    Game game(PLANETBLUPI + "/music007.mid", false, 1280, 720, [&audio](Game& g) { g.audio = &audio; });
    Engine::Driver driver(game.app, 1.0f / 100);
    driver.Click("ReadyPage/ConfigButton");
    driver.Advance(0.6f);
    driver.Click(std::string(LIST) + "audioLatencyOffset/CalibrateButton");
    LatencyCalibrationPage* page = game.Level().Calibration();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(driver.TextOf("CalibrationPage/Panel/Title"), japanese.texts.at("Audio latency"));
    EXPECT_EQ(driver.TextOf("CalibrationPage/Panel/AgainButton/Text"), "もう一度");
    EXPECT_EQ(driver.TextOf("CalibrationPage/Panel/BackButton/Text"), "戻る");
    EXPECT_NE(driver.TextOf("CalibrationPage/Panel/How").find(std::to_string(MIN_CALIBRATION_TAPS) + " 回タップ"),
              std::string::npos);

    // Taps that scatter, then steady ones 30 ms late: both answers in Japanese.
    auto tapRound = [&](const std::function<double(int)>& lateness) {
        // Clicks heard before this round are not answered. The count also serves as the index of
        // the next click handed to lateness.
        std::size_t tapped = page->HeardClicks().size();
        bool counted = false;
        // At 100 frames a second this gives up after 30 seconds, so a page that never finishes
        // cannot hang the test.
        for (int frame = 0; frame < 100 * 30 && page->Listening(); ++frame) {
            driver.Tick();
            audio.Pull(220);
            const auto& heard = page->HeardClicks();
            // The key goes down once the event clock reaches the newest click's time plus its
            // lateness. Setting tapped to the heard count then limits it to one tap per click.
            if (heard.size() > tapped && game.app.EventClock() >= heard.back() + lateness(static_cast<int>(tapped))) {
                tapped = heard.size();
                driver.PressKey(Engine::KeyCode::Space);
            }
            counted = counted || page->TapCount() > 0;
            // A tap count that drops back to 0 after having risen means the page threw the round
            // away and started over, which ends a rejected round while it is still listening.
            if (counted && page->TapCount() == 0) return;
        }
    };
    // Even clicks are answered 30 to 70 ms late and odd ones 200 to 240 ms late: k = 0 gives 0.03,
    // k = 1 gives 0.21, k = 2 gives 0.05.
    tapRound([](int k) { return (k % 2 == 0 ? 0.03 : 0.2) + 0.01 * (k % 5); });
    // Finding the text at position 0 with rfind is a starts-with test; the measured spread that
    // follows is left open.
    EXPECT_EQ(driver.TextOf("CalibrationPage/Panel/Result").rfind("タップのばらつきが大きすぎます（", 0), 0u)
        << driver.TextOf("CalibrationPage/Panel/Result");
    tapRound([](int) { return 0.03; });
    // An accepted round stops the listening, unlike the scattered one before it.
    ASSERT_FALSE(page->Listening());
    const std::string result = driver.TextOf("CalibrationPage/Panel/Result");
    EXPECT_EQ(result.rfind("タップは ", 0), 0u) << result;
    EXPECT_NE(result.find("遅めでした"), std::string::npos) << result;
    EXPECT_NE(result.find("保存しました。"), std::string::npos) << result;
    for (const std::string& text : japanese.missing) ADD_FAILURE() << "not in the table: " << text;
    driver.Screenshot()->SavePng(Lumavell::Testing::ScreenshotPath("calibration-page-ja.png"));
}

TEST(ScreenTranslations, ThePlaysOwnHintsSpeakTheDisplayLanguage) {
    struct Case {
        const char* lang;
        std::function<void(Game&)> prepare;
        const char* path;
        std::string shown;  // the start of it
    };
    // The French text is split before "faut" because f is a hex digit and would otherwise be read
    // as part of the \xA9 escape.
    const Case cases[] = {
        // One known key is no layout, and the skin folder leaves "Skins": two hints in one line.
        {"fr",
         [](Game& g) {
             g.config.keyboardMode = true;
             g.config.keyboardModeKeys = "Q";
             g.config.useCustomBlockSkin = true;
             g.config.blockSkinPreset = "../elsewhere";
         },
         "Gameplay/Hud/Hint",
         "Moins de deux touches connues dans \"Q\" : partie avec les touches par d\xC3\xA9"
         "faut"},
        {"de",
         [](Game& g) {
             g.config.keyboardMode = true;
             g.config.keyboardModeKeys = "Q";
         },
         "Gameplay/Hud/Hint", "Weniger als zwei bekannte Tasten in \"Q\": es wird mit den Standardtasten"},
        {"de",
         [](Game& g) {
             g.config.useCustomBlockSkin = true;
             g.config.blockSkinPreset = "../elsewhere";
         },
         "Gameplay/Hud/Hint", "Block-Skin nicht geladen, der eingebaute Skin wird verwendet: Block skin name"},
        {"ja",
         [](Game& g) {
             // The only event is an end-of-track, so the file is valid MIDI but has no notes.
             g.midiFile = std::make_shared<Dozud::V3::MidiFile>(MidiFixture::File(0, 480, {{0x00, 0xFF, 0x2F, 0x00}}));
         },
         "ReadyPage/Tip", "この曲には音符がありません。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.path);
        QuietLog quiet;
        // Each case gets its own translator and game; the game is declared later and so is
        // destroyed first, while its translator is still installed.
        TableTranslator table(c.lang);
        Game game("", false, 1280, 720, c.prepare);
        Engine::Driver driver(game.app, 1.0f / 30);
        driver.Tick();
        const std::string shown = driver.TextOf(c.path);
        EXPECT_EQ(shown.rfind(c.shown, 0), 0u) << shown;
        for (const std::string& text : table.missing) ADD_FAILURE() << "not in the table: " << text;
        if (std::string(c.lang) == "fr") {
            // Both hints of the French case share one line: the keyboard hint is written out and
            // the skin hint is only counted, as "1 de plus".
            EXPECT_TRUE(shown.ends_with(" (et 1 de plus dans le journal)")) << shown;
        }
    }
}

TEST(ScreenTranslations, TheResultScreensButtonsAndLogInHintSpeakTheDisplayLanguage) {
    QuietLog quiet;
    TableTranslator german("de");
    Game game("", false, 1280, 720, [](Game& g) {
        g.extendContext = [](GameplayContext& ctx) {
            ctx.chooseNextPiece = ctx.chooseRandomPiece = [] { return false; };
            ctx.sendFeedback = [](const std::string&, std::int32_t, GameplayContext::FeedbackDone) {};
            // Reporting nobody as logged in makes the click on LoveButton show the log-in text
            // instead of a sent feedback.
            ctx.feedbackLoggedIn = [] { return false; };
        };
    });
    Engine::Driver driver(game.app, 1.0f / 30);
    // The result must be in place before the level is loaded, since the result screen is built
    // from it.
    game.result = PlayResult{};
    driver.LoadLevel(RESULT);
    driver.Click("Panel/Feedback/LoveButton");
    EXPECT_EQ(driver.TextOf("Panel/Feedback/Hint"), german.texts.at(GameplayResultLevelScheduler::LOG_IN_TEXT));
    EXPECT_TRUE(driver.TextOf("Panel/Feedback/LoveButton/Text").ends_with("Mag ich"));
    // The literal is broken after \xA4 because the c that follows is a hex digit and would be
    // drawn into the escape.
    EXPECT_EQ(driver.TextOf("Panel/NextButton/Text"),
              "N\xC3\xA4"
              "chstes");
    for (const std::string& text : german.missing) ADD_FAILURE() << "not in the table: " << text;
}
