// The application services of a run in a headless application: the start
// order's identity (a device id made once and kept), the password never in
// a plain file, files dropped on the window imported or refused (their
// banners in the display language), and what the settings controls call.

#include "app/ApplicationServices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/CataloguePiece.h"
#include "app/ErrorHintController.h"
#include "app/GameLevels.h"
#include "app/GameScheduler.h"
#include "app/HintBanners.h"
#include "app/TextTranslator.h"
#include "engine/Application.h"
#include "engine/Driver.h"
#include "engine/Node.h"
#include "storage/JsonContext.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using Lumavell::Levels::ApplicationServices;
using Lumavell::Levels::ErrorHintController;
using Lumavell::Levels::GameScheduler;
using Lumavell::Levels::HintBanner;
using Lumavell::Levels::TextTranslator;
namespace Engine = Lumavell::Engine;
namespace fs = std::filesystem;

// One run of the application as a scope: building it starts the services over a data folder, and
// leaving the scope quits. Two of them in turn over the same folder act as a restart.
struct ServicesRun {
    explicit ServicesRun(const fs::path& data)
        : app(Engine::AppOptions{.width = 320, .height = 180, .headless = true}) {
        // The scheduler comes first because the services take a reference to it, and Init waits
        // until both are in place.
        scheduler = &app.AddPersistent(std::make_unique<GameScheduler>());
        services = &app.AddPersistent(std::make_unique<ApplicationServices>(app, *scheduler, data));
        services->Init();
    }
    // Quitting happens in the destructor's body, while the application and the objects it owns
    // still exist; members are destroyed only afterwards.
    ~ServicesRun() { app.NotifyQuit(); }
    Engine::Application app;
    // Both pointers are borrowed. The application owns the objects, so they are valid only as long
    // as app is.
    GameScheduler* scheduler = nullptr;
    ApplicationServices* services = nullptr;
};

// Opened as binary so that the bytes compare exactly. A file that cannot be opened reads as an
// empty string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ApplicationServices, TheDeviceIdIsMadeOnceAndThePasswordNeverReachesAPlainFile) {
    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder data;
    std::string first;
    {
        ServicesRun run(data.path());
        first = run.scheduler->GetCredentials().deviceId;
        EXPECT_EQ(first.size(), 24u);
        // The credentials are changed on a copy that already carries the device id. Storing a
        // fresh record instead would overwrite the id that the second run is compared with.
        auto credentials = run.scheduler->GetCredentials();
        credentials.username = "ada";
        credentials.password = "s3cret-Pa55word";
        run.scheduler->SetCredentials(credentials);
    }  // quit saves
    // Starts only after the first run's scope has closed, so what it reads back went through the
    // folder and not through memory.
    ServicesRun again(data.path());
    EXPECT_EQ(again.scheduler->GetCredentials().deviceId, first);
    EXPECT_EQ(again.scheduler->GetCredentials().username, "ada");
    // Subfolders are searched too, and the second run is still open, so files written by its own
    // start are covered as well.
    for (const auto& entry : fs::recursive_directory_iterator(data.path())) {
        if (entry.is_regular_file()) {
            EXPECT_EQ(ReadAll(entry.path()).find("s3cret-Pa55word"), std::string::npos) << entry.path();
        }
    }
}

TEST(ApplicationServices, FilesDroppedOnTheWindowAreImportedOrRefusedWithAReason) {
    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder data;
    Lumavell::Testing::TempFolder outside;
    ServicesRun run(data.path());
    std::vector<std::string> imported;
    run.scheduler->onMidiImportedEvent.Subscribe([&](const std::string& path) { imported.push_back(path); });

    auto write = [&](const std::string& name, const std::string& bytes) {
        const fs::path p = outside.path() / name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the path is handed to DropFile.
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    };
    // The length is given because the text contains zero bytes; without it the string would end
    // after "MThd". The count is 14 bytes up to the second chunk and 12 from "MTrk" on, 26 in all.
    const std::string midi = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26);
    run.app.DropFile(write("Mine.MID", midi));
    // Refused: no MIDI content, an empty file, a name that is not ".mid", a
    // control character, a hidden name, and a path that is not there.
    run.app.DropFile(write("notes.mid", "hello"));
    run.app.DropFile(write("empty.mid", ""));
    run.app.DropFile(write("song.txt", midi));
    run.app.DropFile(write("bell\x07.mid", midi));
    run.app.DropFile(write(".hidden.mid", midi));
    run.app.DropFile((outside.path() / "missing.mid").string());
    // One frame follows all seven drops, and the checks below expect each of them to be settled by
    // then.
    run.app.Step(1.0f / 60);

    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(fs::path(imported[0]).parent_path(), data.path());
    // The stem keeps its capitals while the extension is stored in lower case: "Mine.MID" becomes
    // "Mine.mid".
    EXPECT_EQ(fs::path(imported[0]).filename(), "Mine.mid");
    EXPECT_EQ(ReadAll(imported[0]), midi);
    EXPECT_TRUE(run.services->catalogue().QueryMidiById(imported[0]).has_value());
    // Seven files were dropped and one was taken, so this is one warning for each refusal and none
    // for the import.
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Warning).size(), 6u);
    // Apart from the imported file only the two storage files may be here, so a refused file must
    // not leave a copy or a partial one behind.
    for (const auto& entry : fs::directory_iterator(data.path())) {
        if (entry.is_regular_file()) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "Mine.mid" || name == "Preferences" || name == "JsonStorage") << name;
        }
    }
}

TEST(ApplicationServices, ARefusalNoBannerShowedEndsWithItsRun) {
    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder data;
    {
        ServicesRun run(data.path());
        // No level with banners is loaded in this run, so the refusal has nowhere to appear before
        // the run ends.
        run.app.DropFile((data.path() / "missing.mid").string());
        run.app.Step(1.0f / 60);
    }
    // The next run's first banner (another test's, in this process) starts clear.
    Engine::Node root{"Canvas"};
    Engine::Node& banner = root.AddChild("ErrorBanner");
    banner.AddText();
    Engine::Node& success = root.AddChild("SuccessBanner");
    success.AddText();
    // Built after the run's scope has closed. A refusal still waiting from that run would show up
    // in the banner's alpha or text here.
    const ErrorHintController hints(HintBanner::FromNode(banner), HintBanner::FromNode(success));
    EXPECT_EQ(banner.group->alpha, 0.0f);
    EXPECT_EQ(banner.text->text, "");
}

TEST(ApplicationServices, ImportBannersAskForTheDisplayLanguage) {
    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder data;
    Lumavell::Testing::TempFolder outside;
    ServicesRun run(data.path());
    // The banners are added by a level, so they exist only after the driver has loaded level 0.
    run.app.RegisterLevel(0, [](Engine::Application& a) { Lumavell::Levels::AddHintBanners(a); });
    Engine::Driver driver(run.app);
    driver.LoadLevel(0);
    // Translators that answer later, from the queue, as the service would.
    std::vector<std::string> asked;
    // The hook is static and this function captures a local by reference, so it has to be cleared
    // before the test returns. It records the namespace ahead of the source text and calls done
    // before returning.
    TextTranslator::translate = [&](const std::string& src, const std::string& ns,
                                    std::function<void(std::string)> done) {
        asked.push_back(ns + ": " + src);
        done("wurde importiert");
    };
    ErrorHintController::translateVolatile = [&](const std::string& text, std::function<void(std::string)> done) {
        asked.push_back("volatile: " + text);
        done("Abgelehnt");
    };
    const fs::path midi = outside.path() / "Mine.mid";
    std::ofstream(midi, std::ios::binary) << std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26);
    run.app.DropFile(midi.string());
    driver.Advance(0.3f);
    // Only the phrase is replaced by the translation; the file name is put in front of it
    // unchanged.
    EXPECT_EQ(driver.TextOf("HintBanners/SuccessBanner/Text"), "Mine.mid wurde importiert");
    run.app.DropFile((outside.path() / "notes.txt").string());
    driver.Advance(0.3f);
    EXPECT_EQ(driver.TextOf("HintBanners/ErrorBanner/Text"), "Abgelehnt");
    // Exactly one request per banner. The success banner asks for the phrase without the file
    // name, while the refusal is sent as a whole sentence with the name in it.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "ui.app: has been imported");
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // The wording after the file name is left open.
    EXPECT_EQ(asked[1].rfind("volatile: Cannot import \"notes.txt\"", 0), 0u) << asked[1];
    // Both hooks refer to the local list of requests. Left in place, they would write to a
    // destroyed vector when a later test in this process asks for a translation.
    TextTranslator::translate = nullptr;
    ErrorHintController::translateVolatile = nullptr;
}

TEST(ApplicationServices, TheDisplayLanguageIsChosenByItsPlaceInTheLanguageList) {
    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder data;
    ServicesRun run(data.path());
    const auto& options = run.services->resourceStorage().LangOptionList();
    // With more than two languages the last place differs from place 1, so the choice below is a
    // real change.
    ASSERT_GT(options.size(), 2u);
    run.scheduler->appConfig.displayLang = *options[1].lang;
    EXPECT_EQ(run.services->GetDisplayLanguageIndex(), 1);

    const std::int32_t last = static_cast<std::int32_t>(options.size()) - 1;
    EXPECT_TRUE(run.services->SetDisplayLanguageByIndex(last));
    // A choice has to reach the saved setting and the translator's current language alike, and the
    // index read back must agree with them.
    EXPECT_EQ(run.scheduler->appConfig.displayLang, *options.back().lang);
    EXPECT_EQ(TextTranslator::language, *options.back().lang);
    EXPECT_EQ(run.services->GetDisplayLanguageIndex(), last);

    // Places the list lacks change nothing.
    for (std::int32_t index : {-1, last + 1, std::numeric_limits<std::int32_t>::max()}) {
        // The places tried are one before the start, one past the end and the largest integer.
        // After each, the language chosen above must still be set.
        EXPECT_FALSE(run.services->SetDisplayLanguageByIndex(index)) << index;
        EXPECT_EQ(run.scheduler->appConfig.displayLang, *options.back().lang);
    }
    // Written straight into the settings, since the setter only takes places in the list. A
    // language the list lacks is reported as -1.
    run.scheduler->appConfig.displayLang = "tlh";
    EXPECT_EQ(run.services->GetDisplayLanguageIndex(), -1);
}

TEST(ApplicationServices, RestoringTheGameplayDefaultsKeepsTheOtherSettings) {
    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder data;
    ServicesRun run(data.path());
    GameScheduler& game = *run.scheduler;
    // The address is kept to show that the restore overwrites the record in place and does not
    // replace it with another object.
    const auto* record = &game.gameplayConfig;
    game.gameplayConfig.audioLatencyOffset = 0.25f;
    game.gameplayConfig.difficultyPreset = decltype(game.gameplayConfig.difficultyPreset)::LUNATIC;
    // One value in each of the three other records; the last checks expect the restore to leave
    // them as they are.
    game.appConfig.synthVolume = -6;
    game.uiState.selectedAlbumId = "album";
    game.midiSynthConfigs.synthConfigDict["key"] = {};
    run.services->RestoreDefaultGameplayConfig();
    EXPECT_EQ(&game.gameplayConfig, record);  // the levels keep their reference
    const Jsonf::JsonContext json;
    // Comparing the JSON text covers each field that is written out, not just the two changed
    // above.
    EXPECT_EQ(json.Stringify(game.gameplayConfig), json.Stringify(decltype(game.gameplayConfig)::CreateDefault()));
    EXPECT_EQ(game.appConfig.synthVolume, -6);
    EXPECT_EQ(game.uiState.selectedAlbumId, "album");
    EXPECT_EQ(game.midiSynthConfigs.synthConfigDict.size(), 1u);
}

TEST(ApplicationServices, ScreenshotsLandInTheDataFolderOneASecondUntilStopped) {
    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder data;
    ServicesRun run(data.path());
    run.services->TakeScreenshot();
    EXPECT_TRUE(fs::is_regular_file(data.path() / "screenshot.png"));
    run.services->StartTakingScreenshots();
    // The first numbered picture is taken by the call itself, before any frame has run.
    EXPECT_TRUE(fs::is_regular_file(data.path() / "screenshot-0.png"));
    // Pictures fall at 0, 1 and 2 seconds, giving numbers 0 to 2. Ending halfway to the next one
    // keeps rounding in the summed frame times from deciding the result.
    for (int frame = 0; frame < 150; ++frame) run.app.Step(1.0f / 60);  // 2.5 s
    EXPECT_TRUE(fs::is_regular_file(data.path() / "screenshot-2.png"));
    EXPECT_FALSE(fs::exists(data.path() / "screenshot-3.png"));
    run.services->StopTakingScreenshots();
    // Two more seconds bring the total to 4.5, well past the 3 second mark where the next picture
    // would have been due.
    for (int frame = 0; frame < 120; ++frame) run.app.Step(1.0f / 60);
    EXPECT_FALSE(fs::exists(data.path() / "screenshot-3.png"));
    EXPECT_TRUE(log.Lines(Systemf::LogLevel::Error).empty());
}

TEST(ApplicationServices, AfterAPlayOfAnOwnFileNextAndRandomChooseBundledPieces) {
    Lumavell::Testing::LogCapture log;
    Lumavell::Testing::TempFolder data;
    ServicesRun run(data.path());
    GameScheduler& game = *run.scheduler;
    Lumavell::Levels::GameLevels levels(game, nullptr);
    levels.catalogue = &run.services->catalogue();
    const std::string midi = std::string("MThd\0\0\0\6\0\0\0\1\1\xE0MTrk\0\0\0\4\0\xFF\x2F\0", 26);
    // The bytes are passed as a view over midi, without a file on disk or a drop. The result is
    // empty on failure, hence the check before it is used.
    const auto stored = run.services->ImportFile("Mine.mid", std::as_bytes(std::span(midi)));
    ASSERT_TRUE(stored);

    game.midiId = "/elsewhere/Mine.mid";  // played by name: no catalogue entry
    // This tests whether a function was supplied at all, not what it returns: a piece outside the
    // catalogue gets no next or random choice.
    EXPECT_FALSE(levels.MakeContext().chooseNextPiece);
    EXPECT_FALSE(levels.MakeContext().chooseRandomPiece);

    game.midiId = stored->string();
    const auto first = run.services->catalogue().QueryNextMidiById("");  // the first of the first album
    ASSERT_TRUE(first);
    // Guards the check on the chosen id below, which would otherwise hold even if the choice had
    // changed nothing.
    ASSERT_NE(first->id, game.midiId);  // the own files' album is the newest, so it comes last
    const auto context = levels.MakeContext();
    ASSERT_TRUE(context.chooseNextPiece);
    // The own file stands in the last album, so its next piece is found by going round to the
    // start of the catalogue.
    ASSERT_TRUE(context.chooseNextPiece());
    EXPECT_EQ(game.midiId, first->id);
    ASSERT_NE(game.midiFile, nullptr);
    // Beyond the id, the piece must really be loaded: its file is present and its notes have been
    // read.
    EXPECT_GT(game.noteSequenceCollection->noteCount, 0);
    EXPECT_EQ(game.title, first->name.value_or("Unknown"));
    EXPECT_EQ(game.subtitle, Lumavell::Levels::CataloguePieceSubtitle(run.services->catalogue(), *first));
    EXPECT_EQ(game.subtitle.find("Unknown"), std::string::npos) << game.subtitle;

    // The context is made anew because midiId has changed since the last one. Any catalogue piece
    // will do, so only its presence there and the loaded file are checked.
    ASSERT_TRUE(levels.MakeContext().chooseRandomPiece());
    EXPECT_TRUE(run.services->catalogue().QueryMidiById(game.midiId));
    EXPECT_NE(game.midiFile, nullptr);
    EXPECT_TRUE(log.Lines(Systemf::LogLevel::Error).empty());
}

TEST(ApplicationServices, TheTestErrorIsLoggedAndThenThrown) {
    Lumavell::Testing::LogCapture log;
    try {
        ApplicationServices::LogTestError();
        // Reached only when nothing was thrown. An exception of another type passes the handler
        // below and fails the test as well.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "this is a test exception");
    }
    // Comparing the whole list means that exactly one error may be logged, with a text different
    // from the exception's.
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Error), std::vector<std::string>{"this is a test error"});
}

}  // namespace
