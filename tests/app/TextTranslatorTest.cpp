/*
 * Checks that interface texts are translated from their stored source and shown through the
 * scheduler's queue. A translator set to run on activation asks the service held in a static
 * function; the answer is queued and reaches the text when RunMainThreadActions runs, provided the
 * text and its level still exist. The fake service answers at once, so the tests decide by that
 * call when an answer arrives. An answer equal to the source keeps its markup, while a translation
 * is escaped.
 */
#include "app/GameScheduler.h"
#include "app/TextTranslator.h"
#include "engine/Node.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace Lumavell;
using Lumavell::Levels::GameScheduler;
using Lumavell::Levels::TextTranslator;
using Lumavell::Levels::TextTranslatorTextExtension;

namespace {

// A translation service in one display language, answering at once.
struct FakeService : ::testing::Test {
    GameScheduler scheduler;
    std::string language = "fr";
    std::vector<std::string> asked;
    std::map<std::string, std::string> fr{{"Play", "Jouer"}, {"Settings", "Réglages"}};
    std::map<std::string, std::string> de{{"Play", "Spielen"}, {"Settings", "Einstellungen"}};

    void SetUp() override {
        TextTranslator::translate = [this](const std::string& src, const std::string& ns,
                                           std::function<void(std::string)> done) {
            EXPECT_EQ(ns, "ui.app");
            asked.push_back(src);
            auto& table = language == "fr" ? fr : de;
            auto it = table.find(src);
            // A missing entry answers with the source itself, which the markup test relies on for
            // its untranslated label.
            done(it == table.end() ? src : it->second);
        };
    }
    // The service is static and its lambda holds this fixture, so leaving it set would let a later
    // test call into a destroyed object.
    void TearDown() override { TextTranslator::translate = nullptr; }
};

}  // namespace

TEST_F(FakeService, TranslatesOnActivationFromTheStoredSource) {
    Engine::Node root("Page");
    Engine::Node& label = root.AddChild("Label");
    label.AddText("Play");
    TextTranslator translator(label, true);
    EXPECT_EQ(label.text->text, "Play");  // the answer comes through the queue
    scheduler.RunMainThreadActions();
    EXPECT_EQ(label.text->text, "Jouer");

    // After a change of language, the next activation starts from "Play",
    // not from the French text on screen.
    language = "de";
    root.SetActive(false);
    root.SetActive(true);
    scheduler.RunMainThreadActions();
    EXPECT_EQ(label.text->text, "Spielen");
    // One request from the constructor and one from the reactivation, both with the source.
    EXPECT_EQ(asked, (std::vector<std::string>{"Play", "Play"}));
}

TEST_F(FakeService, EmptyElementAsksForTheEmptyString) {
    Engine::Node label("Empty");
    label.AddText("");
    TextTranslator translator(label, true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "");
}

TEST_F(FakeService, LateAnswersForGoneTextsAreDropped) {
    auto label = std::make_unique<Engine::Node>("Label");
    label->AddText("Settings");
    {
        TextTranslator translator(*label, false);
        translator.Translate();
    }
    // Both the translator and its text are gone while the answer still waits in the queue.
    label.reset();
    scheduler.RunMainThreadActions();  // must not touch the destroyed text

    Engine::Node status("Status");
    status.AddText("");
    TextTranslatorTextExtension::Translate(*status.text, "Settings");
    scheduler.RunMainThreadActions();
    EXPECT_EQ(status.text->text, "Réglages");

    // An answer that outlives its level: the queue is emptied at unload, and a
    // callback arriving afterwards is dropped too.
    std::function<void(std::string)> late;
    // This service keeps the callback instead of answering, so the test can deliver it after the
    // unload, when emptying the queue can no longer catch it.
    TextTranslator::translate = [&](const std::string&, const std::string&, std::function<void(std::string)> done) {
        late = std::move(done);
    };
    TextTranslatorTextExtension::Translate(*status.text, "Play");
    scheduler.OnLevelUnloaded();
    late("Jouer");
    scheduler.RunMainThreadActions();
    EXPECT_EQ(status.text->text, "Réglages");
}

TEST(TextTranslator, WithoutSchedulerOrServiceTextsStayAsWritten) {
    Engine::Node label("Label");
    label.AddText("Play");
    TextTranslator translator(label, true);
    // The source is recorded even when nothing can translate it.
    EXPECT_EQ(translator.src, "Play");
    EXPECT_EQ(label.text->text, "Play");
}

TEST_F(FakeService, ATranslationIsShownAsTextNeverAsMarkup) {
    fr["<b>Score</b>"] = "<size=400>Points</size>";
    Engine::Node root("Page");
    Engine::Node& translated = root.AddChild("Translated");
    translated.AddText("<b>Score</b>");
    Engine::Node& own = root.AddChild("Own");
    own.AddText("<b>Menu</b>");  // no translation: the program's own markup stays
    TextTranslator a(translated, true);
    TextTranslator b(own, true);
    scheduler.RunMainThreadActions();
    EXPECT_EQ(translated.text->text, "&lt;size=400&gt;Points&lt;/size&gt;");
    EXPECT_EQ(own.text->text, "<b>Menu</b>");
}
