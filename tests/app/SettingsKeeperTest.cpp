// The settings as the program reads them at start: values that cannot be
// used fall back to their defaults before anything uses them, are not
// written back, and the player is told on the first screen.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "app/AnimationBehaviour.h"
#include "app/GameScheduler.h"
#include "app/HintBanners.h"
#include "app/SettingsKeeper.h"
#include "engine/Application.h"
#include "engine/Driver.h"
#include "support/LogCapture.h"
#include "support/ReadFile.h"
#include "support/TempFolder.h"
#include "toolkit/HintText.h"

using namespace Lumavell;
using Levels::GameScheduler;
using Storage::Protos::Json::V1::AppConfigProto;
using Storage::Protos::Json::V1::GameplayConfigProto;

namespace {

// A settings file holding the given record texts (JSON objects).
void WriteSettings(const Testing::TempFolder& folder, const std::string& gameplay, const std::string& app) {
    // Each record is stored as a JSON string inside the outer JSON object, so its quotes and
    // backslashes need a backslash: {"a":1} becomes {\"a\":1}. Control characters pass through
    // unescaped, so the record texts must not hold line breaks.
    auto escape = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out;
    };
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before a Start reads it.
    std::ofstream(folder / "JsonStorage", std::ios::binary)
        << "{\"V1_GAMEPLAY_CONFIG\":\"" << escape(gameplay) << "\",\"V1_APP_CONFIG\":\"" << escape(app) << "\"}";
}

// The program's start: the settings load, then the first level with its banners.
struct Start {
    // The order matters: the scheduler exists before the keeper that fills it, and the settings
    // are loaded before the first level, so what the load had to say is known when the banners are
    // made.
    explicit Start(const Testing::TempFolder& folder)
        : app(Engine::AppOptions{.width = 960, .height = 540, .headless = true}), driver(app, 1.0f / 30) {
        app.AddPersistent(std::make_unique<AnimationBehaviour>(app));
        scheduler = &app.AddPersistent(std::make_unique<GameScheduler>());
        scheduler->Attach(app);
        keeper = &app.AddPersistent(std::make_unique<SettingsKeeper>(folder.path(), *scheduler));
        keeper->Load();
        // Subscribed before LoadLevel below, or the first level would come up without its banners.
        app.onLevelLoaded.Subscribe([this](int) { Levels::AddHintBanners(app); });
        app.RegisterLevel(1, [](Engine::Application& a) { a.scene.root.AddChild("Menu"); });
        driver.LoadLevel(1);
        // About nine frames at 30 per second, so that the banner is up when a test looks at it.
        driver.Advance(0.3f);
    }

    std::string Banner() const { return driver.TextOf("HintBanners/ErrorBanner/Text"); }

    // Declared first, so it is made before the application and catches the warnings of the load,
    // and it is destroyed last.
    Testing::LogCapture log;
    Engine::Application app;
    Engine::Driver driver;
    // Both pointers refer to objects that app owns, so they hold only as long as this Start does.
    GameScheduler* scheduler = nullptr;
    SettingsKeeper* keeper = nullptr;
};

}  // namespace

TEST(SettingsKeeper, ValuesThatCannotBeUsedFallBackAreNotWrittenBackAndShowInTheBanner) {
    Testing::TempFolder folder;
    // Seven of these ten values are out of range. blockSize, judgeTimeOffset and
    // sampleRateDownscale are usable and must survive next to refused neighbours in the same
    // record.
    WriteSettings(folder,
                  R"({"laneCount":2147483647,"playbackSpeed":1e-30,"cacheTime":1e30,"perfectTime":-0.05,)"
                  R"("blockSize":150,"judgeTimeOffset":0.02})",
                  R"({"synthVolume":60,"synthMaxVoices":2147483647,"sampleRateDownscale":0,"networkEndpoint":7})");
    Start start(folder);
    const GameplayConfigProto& gameplay = start.scheduler->gameplayConfig;
    const AppConfigProto& app = start.scheduler->appConfig;
    const GameplayConfigProto defaults = GameplayConfigProto::CreateDefault();
    EXPECT_EQ(gameplay.laneCount, defaults.laneCount);
    EXPECT_EQ(gameplay.playbackSpeed, defaults.playbackSpeed);
    EXPECT_EQ(gameplay.cacheTime, defaults.cacheTime);
    EXPECT_EQ(gameplay.perfectTime, defaults.perfectTime);
    // Values in range are the player's.
    EXPECT_EQ(gameplay.blockSize, 150);
    EXPECT_FLOAT_EQ(gameplay.judgeTimeOffset, 0.02f);
    EXPECT_EQ(app.synthVolume, -8);
    EXPECT_EQ(app.synthMaxVoices, 128);
    EXPECT_EQ(app.sampleRateDownscale, 0);
    EXPECT_EQ(app.networkEndpoint, 0);

    // Every value is named in the log, with the value and what is used instead.
    const std::string warnings = start.log.Text(Systemf::LogLevel::Warning);
    for (const char* line :
         {"laneCount 2147483647 is out of range (0 to 48): using 12",
          "playbackSpeed 1e-30 is out of range (0.1 to 10): using 1", "cacheTime 1e+30 is out of range",
          "perfectTime -0.05 is out of range", "synthVolume 60 is out of range (-80 to 6): using -8",
          "synthMaxVoices 2147483647 is out of range (8 to 1024): using 128",
          "networkEndpoint 7 is out of range (0 to 1): using 0"}) {
        EXPECT_NE(warnings.find(line), std::string::npos) << line << " not in\n" << warnings;
    }
    // The first screen says so.
    EXPECT_TRUE(start.driver.IsVisible("HintBanners/ErrorBanner"));
    // The banner has room for one problem in full and counts the rest: laneCount, then the other 6
    // of the 7 refused values.
    EXPECT_EQ(start.Banner(),
              "Settings: laneCount 2147483647 is out of range (0 to 48): using 12 (and 6 more in the log)");

    // The next save writes the defaults, so later starts do not fail again.
    start.keeper->Save();
    const std::vector<std::uint8_t> bytes = Testing::ReadFile(folder / "JsonStorage");
    const std::string saved(bytes.begin(), bytes.end());
    // Both laneCount and synthMaxVoices were given this number, so its absence covers the two
    // records at once.
    EXPECT_EQ(saved.find("2147483647"), std::string::npos) << saved;
    // The backslashes are part of the searched text, because the saved records are again JSON
    // strings inside the file's JSON.
    EXPECT_NE(saved.find(R"(\"synthMaxVoices\":128)"), std::string::npos) << saved;
    EXPECT_NE(saved.find(R"(\"blockSize\":150)"), std::string::npos) << saved;
}

TEST(SettingsKeeper, ADamagedSettingsFileShowsInTheBannerNotOnlyInTheLog) {
    Testing::TempFolder folder;
    // The text breaks off inside an array, so the file as a whole cannot be parsed and no record
    // can be read from it.
    std::ofstream(folder / "JsonStorage", std::ios::binary) << "{\"V1_APP_CONFIG\": [1, 2,";
    Start start(folder);
    EXPECT_EQ(start.scheduler->appConfig.synthMaxVoices, 128);
    EXPECT_TRUE(start.driver.IsVisible("HintBanners/ErrorBanner"));
    // Only the start is compared; the details of the failure follow the colon.
    EXPECT_EQ(start.Banner().rfind("Settings: Cannot load the settings file JsonStorage: ", 0), 0u) << start.Banner();
}

TEST(SettingsKeeper, AHugeKeyListIsRefusedAndItsHintStaysShort) {
    Testing::TempFolder folder;
    std::string keys = "S";
    // Makes 100001 keys in 200001 bytes: the S, then two bytes for each further key.
    for (int i = 0; i < 100000; ++i) keys += ",K";
    WriteSettings(folder, R"({"keyboardMode":true,"keyboardModeKeys":")" + keys + "\"}", "{}");
    Start start(folder);
    // The list is replaced as a whole, not cut to a usable length. keyboardMode comes from the
    // same record and stays true, since values are refused one by one.
    EXPECT_EQ(start.scheduler->gameplayConfig.keyboardModeKeys, "S,D,F,J,K,L");
    EXPECT_TRUE(start.scheduler->gameplayConfig.keyboardMode);
    EXPECT_LE(start.Banner().size(), Systemf::MAX_HINT_BYTES);
    // The hint still quotes the beginning of the refused list, so the player can recognise it
    // within the size limit.
    EXPECT_NE(start.Banner().find("keyboardModeKeys \"S,K,K,"), std::string::npos) << start.Banner();
    // The log lines are bounded too: none may carry the 200001 bytes of the value.
    for (const std::string& line : start.log.Lines(Systemf::LogLevel::Warning)) EXPECT_LT(line.size(), 400u);
}

TEST(SettingsKeeper, GoodSettingsShowNoBanner) {
    Testing::TempFolder folder;
    WriteSettings(folder, R"({"laneCount":6,"playbackSpeed":1.5})", R"({"synthVolume":-3,"synthMaxVoices":256})");
    Start start(folder);
    // 6 and 256 differ from the defaults of 12 and 128, so these checks show that the file was
    // really read.
    EXPECT_EQ(start.scheduler->gameplayConfig.laneCount, 6);
    EXPECT_EQ(start.scheduler->appConfig.synthMaxVoices, 256);
    EXPECT_FALSE(start.driver.IsVisible("HintBanners/ErrorBanner"));
    EXPECT_TRUE(start.log.Lines(Systemf::LogLevel::Warning).empty());
}

TEST(SettingsKeeper, AFreshInstallationsDefaultsPassEveryCheck) {
    Testing::TempFolder folder;
    // No JsonStorage was written to the folder, so the load meets a missing file. That must count
    // as a normal first start, with neither a warning nor an error, and the defaults themselves
    // must lie within the checked ranges.
    Start start(folder);
    EXPECT_FALSE(start.driver.IsVisible("HintBanners/ErrorBanner"));
    EXPECT_TRUE(start.log.Lines(Systemf::LogLevel::Warning).empty());
    EXPECT_TRUE(start.log.Lines(Systemf::LogLevel::Error).empty());
}
