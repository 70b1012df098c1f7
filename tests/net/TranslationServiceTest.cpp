/*
 * Plays the remote side of a TranslationService by hand: the service asks through a FakeService
 * link, the question waits in a list, and the test answers or fails it when it likes. Time comes
 * from a variable of the fixture, so waiting periods pass without sleeping. The cache file lives
 * in a temporary folder, where tests read it after Flush or damage it before Load.
 */
#include "net/TranslationService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"

namespace fs = std::filesystem;
using namespace Lumavell::Net;
using Lumavell::Testing::LogCapture;
using Lumavell::Testing::TempFolder;

namespace {

// The service as the test plays it: questions are kept until answered by hand.
struct FakeService {
    struct Question {
        std::string src, lang, ns;
        TranslationService::Answer answer;
    };
    bool up = true;
    // Answered questions stay in the list, so its size is the number ever asked and an index keeps
    // meaning the same question.
    std::vector<Question> questions;

    // Both functions capture this, so the FakeService must outlive the service that was given the
    // link.
    TranslationService::Link Link() {
        return {[this] { return up; },
                [this](const std::string& src, const std::string& lang, const std::string& ns,
                       TranslationService::Answer answer) {
                    questions.push_back({src, lang, ns, std::move(answer)});
                }};
    }
    // An answer carries either an error or a text; an empty optional in the error's place means
    // success.
    void Answer(std::size_t i, std::string text) { questions.at(i).answer(std::nullopt, std::move(text)); }
    void Fail(std::size_t i, std::string error) { questions.at(i).answer(std::move(error), {}); }
};

class TranslationServiceTest : public ::testing::Test {
protected:
    TranslationServiceTest() {
        TranslationService::Options options;
        // The service reads the fixture's variable each time, so adding to now moves its clock at
        // once.
        options.now = [this] { return now; };
        service = std::make_unique<TranslationService>(options);
        service->Init(fake.Link(), folder.path());
    }
    std::string FileText() { return Systemf::ReadFileText(folder / "Translations.json"); }

    TempFolder folder;
    LogCapture log;
    FakeService fake;
    TranslationService::Clock::time_point now{};
    // Declared last and so destroyed first, while the link, the clock and the folder it uses still
    // exist.
    std::unique_ptr<TranslationService> service;
};

TEST_F(TranslationServiceTest, EnglishInterfaceTextsNeedNoQuestionButOtherNamespacesDo) {
    EXPECT_EQ(service->Translate("Play", TranslationService::UI_APP), "Play");
    std::string delivered;
    service->Translate("Play", [&](std::string t) { delivered = t; });
    EXPECT_EQ(delivered, "Play");
    EXPECT_TRUE(fake.questions.empty());

    // SetLang was not called, so the target is English, as the question's lang shows. A user's
    // comment may be in any language, so it is asked about even then.
    EXPECT_EQ(service->Translate("Schön!", TranslationService::USER_COMMENT), "Schön!");
    ASSERT_EQ(fake.questions.size(), 1u);
    EXPECT_EQ(fake.questions[0].lang, "en");
    EXPECT_EQ(fake.questions[0].ns, "user.comment");
}

TEST_F(TranslationServiceTest, ATextAskedForEveryFrameIsAskedOnceAndEveryWaitingCallbackGetsTheAnswer) {
    service->SetLang("de");
    std::vector<std::string> delivered;
    // While the question is pending each call returns the source text, and the calls after the
    // first add no question.
    for (int frame = 0; frame < 100; ++frame) EXPECT_EQ(service->Translate("Play", TranslationService::UI_APP), "Play");
    // Without a namespace the text counts as an interface text: these calls join the pending
    // ui.app question instead of starting their own.
    service->Translate("Play", [&](std::string t) { delivered.push_back(t); });
    service->Translate("Play", [&](std::string t) { delivered.push_back(t); });
    ASSERT_EQ(fake.questions.size(), 1u);
    fake.Answer(0, "Spielen");
    EXPECT_EQ(delivered, (std::vector<std::string>{"Spielen", "Spielen"}));
    EXPECT_EQ(service->Translate("Play", TranslationService::UI_APP), "Spielen");
    // Another language is another question.
    service->SetLang("fr");
    service->Translate("Play", TranslationService::UI_APP);
    // Two in all: the answered German question and the new French one.
    EXPECT_EQ(fake.questions.size(), 2u);
}

TEST_F(TranslationServiceTest, AnErrorDeliversTheSourceAndStandsForAWhile) {
    service->SetLang("ja");
    std::string delivered;
    service->Translate("Back", [&](std::string t) { delivered = t; });
    fake.Fail(0, "no such language");
    EXPECT_EQ(delivered, "Back");
    // A failure is not cached as a translation, so the source text cannot end up in the file as if
    // it were one.
    EXPECT_EQ(service->CachedCount(), 0u);
    EXPECT_TRUE(log.Contains("Translation: no such language"));

    // The clock stands still here, so all these calls fall within the pause after the failure; the
    // callback below gets the source at once instead of waiting.
    for (int frame = 0; frame < 10; ++frame) service->Translate("Back", TranslationService::UI_APP);
    delivered.clear();
    service->Translate("Back", [&](std::string t) { delivered = t; });
    EXPECT_EQ(delivered, "Back");
    EXPECT_EQ(fake.questions.size(), 1u);
    // At 61 seconds the pause must be over. Nothing is asked again by itself: the next Translate
    // does it.
    now += std::chrono::seconds(61);
    service->Translate("Back", TranslationService::UI_APP);
    EXPECT_EQ(fake.questions.size(), 2u);
}

TEST_F(TranslationServiceTest, OfflineTheSourceIsUsedAndNothingIsQueued) {
    service->SetLang("de");
    fake.up = false;
    std::string delivered;
    // The callback is run with the source before Translate returns, so an offline caller is not
    // left waiting.
    service->Translate("Menu", [&](std::string t) { delivered = t; });
    EXPECT_EQ(delivered, "Menu");
    EXPECT_EQ(service->Translate("Menu", TranslationService::UI_APP), "Menu");
    fake.up = true;
    EXPECT_TRUE(fake.questions.empty());
}

TEST_F(TranslationServiceTest, TheCacheSurvivesARestartAndResetLeavesAnEmptyArray) {
    service->SetLang("de");
    service->Translate("Play", TranslationService::UI_APP);
    // The quotes in the answer check that the file escapes them and that loading restores them.
    fake.Answer(0, "Spielen \"jetzt\"");
    service->Flush();
    EXPECT_EQ(FileText(), R"([{"src":"Play","lang":"de","ns":"ui.app","text":"Spielen \"jetzt\""}])");

    // A second service on the same folder stands for the next run. It has a FakeService of its
    // own, so a question from it could not be mistaken for one of the first.
    FakeService second;
    TranslationService restarted;
    restarted.Init(second.Link(), folder.path());
    restarted.Load();
    restarted.SetLang("de");
    EXPECT_EQ(restarted.Translate("Play", TranslationService::UI_APP), "Spielen \"jetzt\"");
    EXPECT_TRUE(second.questions.empty());
    EXPECT_TRUE(log.Contains("Translation loaded"));

    // Reset writes the file itself; no Flush is needed before the check.
    restarted.Reset();
    EXPECT_EQ(FileText(), "[]");
}

TEST_F(TranslationServiceTest, ADamagedFileIsMovedAsideAndTheRunGoesOn) {
    // Cut off inside a string, as a partly written file would be.
    const std::string damaged = R"([{"src":"Play","lang":"de","ns":"ui.app","text":"Spie)";
    Systemf::WriteFileAtomically(folder / "Translations.json", damaged);
    service->Load();
    EXPECT_TRUE(log.Contains("Translations.json is damaged"));
    EXPECT_EQ(service->CachedCount(), 0u);
    std::vector<std::string> aside;
    // The end of the new name varies, so the file is found by its prefix.
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.path().filename().string().starts_with("Translations.json.corrupt-")) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(Systemf::ReadFileText(aside[0]), damaged);
    // With the damaged file out of the way, saving works again and writes only what was set since.
    service->Set("Play", "de", "ui.app", "Spielen");
    service->Flush();
    EXPECT_EQ(FileText(), R"([{"src":"Play","lang":"de","ns":"ui.app","text":"Spielen"}])");
}

TEST_F(TranslationServiceTest, AFileThatCannotBeReadIsNeitherUsedNorWrittenOver) {
    // A directory of that name exists but cannot be read as a file, which differs from a missing
    // file and from a damaged one.
    fs::create_directory(folder / "Translations.json");  // no regular file
    service->Load();
    EXPECT_TRUE(log.Contains("Translations are not saved this time"));
    service->Set("Play", "de", "ui.app", "Spielen");
    service->Flush();
    EXPECT_TRUE(fs::is_directory(folder / "Translations.json"));
    // The message above is therefore logged below the error level.
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Error), std::vector<std::string>{});
}

TEST_F(TranslationServiceTest, TheShortFormsFollowTheSettings) {
    bool userContent = false;
    std::string language = "en";
    // These hooks are static and refer to this test's locals and service, so they are cleared at
    // the end; otherwise a later test could call into destroyed objects.
    TranslationServiceExtension::service = service.get();
    TranslationServiceExtension::translateUserGeneratedContent = [&] { return userContent; };
    TranslationServiceExtension::displayLang = [&] { return language; };
    service->Set("Bach", "en", "name.artifact", "J. S. Bach");
    service->Set("Oops", "de", "ui.volatile", "Hoppla");
    service->Set("Play", "de", "ui.app", "Spielen");

    EXPECT_EQ(TranslationServiceExtension::TranslateArtifact("Bach"), "Bach");  // user content off
    EXPECT_EQ(TranslationServiceExtension::Translate("Bach", "name.artifact"), "Bach");
    userContent = true;
    EXPECT_EQ(TranslationServiceExtension::TranslateArtifact("Bach"), "J. S. Bach");  // English target, own namespace
    EXPECT_EQ(TranslationServiceExtension::TranslateVolatile("Oops"), "Oops");        // display language English
    // Two settings change together: the language the short forms read through displayLang, and the
    // service's own target.
    language = "de";
    service->SetLang("de");
    EXPECT_EQ(TranslationServiceExtension::TranslateVolatile("Oops"), "Hoppla");
    EXPECT_EQ(TranslationServiceExtension::Translate("Play"), "Spielen");
    // Each result came from an entry stored with Set or was the source itself.
    EXPECT_TRUE(fake.questions.empty());

    TranslationServiceExtension::service = nullptr;
    TranslationServiceExtension::translateUserGeneratedContent = {};
    TranslationServiceExtension::displayLang = {};
}

}  // namespace
