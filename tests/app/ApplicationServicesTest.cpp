// The application services of a run in a headless application: the start
// order's identity (a device id made once and kept), the password never in
// a plain file, and files dropped on the window imported or refused.

#include "app/ApplicationServices.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ErrorHintController.h"
#include "app/GameScheduler.h"
#include "engine/Application.h"
#include "engine/Node.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

namespace {

using Lumavell::Levels::ApplicationServices;
using Lumavell::Levels::ErrorHintController;
using Lumavell::Levels::GameScheduler;
using Lumavell::Levels::HintBanner;
namespace Engine = Lumavell::Engine;
namespace fs = std::filesystem;

struct ServicesRun {
    explicit ServicesRun(const fs::path& data)
        : app(Engine::AppOptions{.width = 320, .height = 180, .headless = true}) {
        scheduler = &app.AddPersistent(std::make_unique<GameScheduler>());
        services = &app.AddPersistent(std::make_unique<ApplicationServices>(app, *scheduler, data));
        services->Init();
    }
    ~ServicesRun() { app.NotifyQuit(); }
    Engine::Application app;
    GameScheduler* scheduler = nullptr;
    ApplicationServices* services = nullptr;
};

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
        auto credentials = run.scheduler->GetCredentials();
        credentials.username = "ada";
        credentials.password = "s3cret-Pa55word";
        run.scheduler->SetCredentials(credentials);
    }  // quit saves
    ServicesRun again(data.path());
    EXPECT_EQ(again.scheduler->GetCredentials().deviceId, first);
    EXPECT_EQ(again.scheduler->GetCredentials().username, "ada");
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
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    };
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
    run.app.Step(1.0f / 60);

    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(fs::path(imported[0]).parent_path(), data.path());
    EXPECT_EQ(fs::path(imported[0]).filename(), "Mine.mid");
    EXPECT_EQ(ReadAll(imported[0]), midi);
    EXPECT_TRUE(run.services->catalogue().QueryMidiById(imported[0]).has_value());
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Error).size(), 6u);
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
        run.app.DropFile((data.path() / "missing.mid").string());
        run.app.Step(1.0f / 60);
    }
    // The next run's first banner (another test's, in this process) starts clear.
    Engine::Node root{"Canvas"};
    Engine::Node& banner = root.AddChild("ErrorBanner");
    banner.AddText();
    Engine::Node& success = root.AddChild("SuccessBanner");
    success.AddText();
    const ErrorHintController hints(HintBanner::FromNode(banner), HintBanner::FromNode(success));
    EXPECT_EQ(banner.group->alpha, 0.0f);
    EXPECT_EQ(banner.text->text, "");
}

}  // namespace
