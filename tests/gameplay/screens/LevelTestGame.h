#pragma once
// The gameplay and result levels in a headless application with the
// application state a run keeps, for the driven screen tests.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../GameplayTestSupport.h"
#include "engine/Application.h"
#include "engine/AudioOutput.h"
#include "engine/Driver.h"
#include "engine/ScrollView.h"
#include "gameplay/screens/GameplayLevelScheduler.h"
#include "gameplay/screens/GameplayResultLevelScheduler.h"
#include "toolkit/Log.h"

namespace GameplayTest {

using Lumavell::Levels::GameplayResultLevelScheduler;
using Lumavell::Storage::Protos::Json::V1::AppConfigProto;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;
using Lumavell::Storage::Protos::Json::V1::MidiSynthConfigsProto;
namespace Engine = Lumavell::Engine;

inline constexpr int MENU = 1, GAMEPLAY = 2, RESULT = 3;

// The application state of a run, as the program keeps it.
struct Game {
    explicit Game(const std::string& path, bool autoplay = true, int width = 480, int height = 270,
                  const std::function<void(Game&)>& prepare = {})
        : autoplay(autoplay), app(Engine::AppOptions{.width = width, .height = height, .headless = true}) {
        if (prepare) prepare(*this);
        if (!path.empty()) {
            midiFile = std::make_shared<Dozud::V3::MidiFile>(ReadFile(path));
            title = std::filesystem::path(path).stem().string();
        }
        app.RegisterLevel(MENU, [](Engine::Application& a) { a.scene.root.AddChild("Menu"); });
        GameplayLevelScheduler::Register(app, [this] { return Context(); });
        GameplayResultLevelScheduler::Register(app, [this] { return Context(); });
        app.LoadLevel(GAMEPLAY);
        // Built at the end of the first frame, started in the second.
        app.Step(1.0f / 60);
        app.Step(1.0f / 60);
    }

    GameplayContext Context() {
        GameplayContext ctx;
        ctx.gameplayConfig = &config;
        ctx.midiSynthConfigs = &synthConfigs;
        ctx.appConfig = &appConfig;
        ctx.midiFile = midiFile;
        if (!testMidiPath.empty()) ctx.testMidiPath = testMidiPath;
        ctx.title = title;
        ctx.autoplay = autoplay;
        ctx.lastResult = result.value_or(PlayResult{});
        ctx.audioOutput = audio;
        ctx.reportScores = [this](const PlayResult& r) {
            result = r;
            ++reports;
        };
        if (extendContext) extendContext(ctx);
        return ctx;
    }

    GameplayLevelScheduler& Level() const {
        EXPECT_NE(GameplayLevelScheduler::Current(), nullptr);
        return *GameplayLevelScheduler::Current();
    }

    GameplayConfigProto config = GameplayConfigProto::CreateDefault();
    MidiSynthConfigsProto synthConfigs;
    AppConfigProto appConfig = AppConfigProto::CreateDefault();
    std::shared_ptr<const Dozud::V3::MidiFile> midiFile;
    std::string testMidiPath;  // empty: the level's own
    std::string title;
    bool autoplay;
    std::optional<PlayResult> result;
    int reports = 0;
    Engine::AudioOutput* audio = nullptr;
    // The application's hooks (Next and Random, the cover, the service), as a test gives them.
    std::function<void(GameplayContext&)> extendContext;
    Engine::Application app;
};

inline const std::string PLANETBLUPI = LUMAVELL_PLANETBLUPI_DIR;

struct QuietLog {
    QuietLog() { Systemf::Log::SetEcho(std::getenv("LUMAVELL_TEST_LOG") != nullptr); }
    ~QuietLog() { Systemf::Log::SetEcho(true); }
};

// The settings page's list of rows.
inline constexpr const char* LIST = "ConfigPage/Panel/List/Viewport/Content/";

// Focuses an input and replaces its text, as a player would.
inline void Retype(Engine::Driver& driver, const std::string& input, const std::string& text) {
    driver.Click(input);
    driver.PressKey(Engine::KeyCode::End);
    for (int i = 0; i < 24; ++i) driver.PressKey(Engine::KeyCode::Backspace);
    if (!text.empty()) driver.TypeText(text);
}

// Scrolls the settings list so that `row` is in view, as a player would.
inline std::string InView(Engine::Driver& driver, const std::string& row) {
    auto& scroll = driver.Widget<Engine::ScrollView>("ConfigPage/Panel/List");
    scroll.SetPosition(-driver.Find(LIST + row).rect.anchoredPosition.y - 60);
    driver.Tick();
    return LIST + row;
}

}  // namespace GameplayTest
