// The pages of a play in a real window and event loop, driven by SDL events
// pushed into SDL's own queue: Escape pauses the play, the pause page opens
// the settings, Escape leaves them open, their Back restarts the play with
// the edits. The window is captured on the way (the software renderer on
// the window's own surface) for a look.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../GameplayTestSupport.h"
#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Texture.h"
#include "gameplay/screens/GameplayLevelScheduler.h"
#include "support/ScreenshotPath.h"
#include "toolkit/Log.h"

using namespace GameplayTest;
using Lumavell::Levels::Gameplay::GameplayLevelScheduler;
using Lumavell::Storage::Protos::Json::V1::AppConfigProto;
using Lumavell::Storage::Protos::Json::V1::GameplayConfigProto;
using Lumavell::Storage::Protos::Json::V1::MidiSynthConfigsProto;
namespace Engine = Lumavell::Engine;

namespace {

// Queues the press and its release together, so no key stays held from one step of the script to
// the next. SDL_PushEvent copies the event into the queue, so a local one will do.
void PushKey(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = key;
        SDL_PushEvent(&e);
    }
}

// A press and a release at the centre of a node, in window pixels (y down).
void PushClick(Engine::Application& app, const std::string& path, bool down) {
    // A missing node pushes nothing and reports nothing; the script then times out at the step
    // that waits for the click's effect.
    const Engine::Node* node = app.scene.Find(path);
    if (node == nullptr) return;
    const Engine::Vec2 p = app.scene.CanvasToScreen(node->WorldCenter());
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = static_cast<int>(std::lround(p.x));
    // Scene y grows upwards and window y downwards: on a screen 540 high, 500 becomes 40.
    e.button.y = static_cast<int>(std::lround(app.scene.ScreenSize().y - p.y));
    SDL_PushEvent(&e);
}

// Steps of a script, each waiting for its condition, then acting once.
class Script final : public Engine::Behaviour {
public:
    struct Step {
        std::string what;
        // Asked once a frame until it returns true, so a condition may count frames by its own
        // side effect.
        std::function<bool()> ready;
        std::function<void()> act;
    };
    Script(Engine::Application& app, std::vector<Step> steps) : app(app), steps(std::move(steps)) {}

    void Update(float) override {
        // The limit counts frames, not seconds: 1800 of them, about 30 s at 60 a second. It is
        // checked before the step, so a condition that stays false still ends the run, with its
        // name in the failure.
        if (++frames > 60 * 30) {
            failed = "timed out at: " + (next < steps.size() ? steps[next].what : std::string("the end"));
            app.Quit();
            return;
        }
        if (next >= steps.size()) return app.Quit();
        if (!steps[next].ready()) return;
        steps[next].act();
        // The next condition is first asked in the following frame, so at most one step acts per
        // frame.
        ++next;
    }

    Engine::Application& app;
    std::vector<Step> steps;
    std::size_t next = 0;
    int frames = 0;
    std::string failed;
};

}  // namespace

TEST(GameplayWindowPages, EscapePausesThePauseSettingsOpenAndTheirBackRestartsThePlay) {
    Systemf::Log::SetEcho(false);
    GameplayConfigProto config = GameplayConfigProto::CreateDefault();
    MidiSynthConfigsProto synthConfigs;
    AppConfigProto appConfig = AppConfigProto::CreateDefault();
    auto midiFile = std::make_shared<Dozud::V3::MidiFile>(ReadFile(LUMAVELL_PLANETBLUPI_DIR "/music007.mid"));
    // These outlive the block below, because they are compared after the application is destroyed.
    std::vector<std::string> seen;
    std::string failed;
    int unloaded = 0;
    {
        Engine::Application app(Engine::AppOptions{.width = 960, .height = 540, .headless = false});
        // Looked up at each use: the restart replaces the play, and a pointer kept across it could
        // dangle.
        auto level = [] { return GameplayLevelScheduler::Current(); };
        // A page that is still fading in does not count: its group, if it has one, must be nearly
        // opaque before the script clicks on it.
        auto visible = [&app](const char* path) {
            const Engine::Node* n = app.scene.Find(path);
            return n != nullptr && n->ActiveInHierarchy() && (n->group == nullptr || n->group->alpha > 0.99f);
        };
        // Shared by three steps and not reset, so their limits add up: the first passes at 3, the
        // next at 9 (six frames later), the last at 13 (four more). Changing one limit shifts the
        // wait of the step after it.
        int pressedFrames = 0;
        // The last step needs the unload count as well as a play that has not started, since
        // together they tell the new play from the paused one.
        std::vector<Script::Step> steps{
            {"the play starts", [&] { return level() && level()->HasStarted(); }, [&] { PushKey(SDLK_ESCAPE); }},
            {"Escape pauses", [&] { return level()->IsPaused() && visible("PausePage"); },
             [&] {
                 seen.push_back("paused");
                 PushClick(app, "PausePage/ConfigButton", true);
             }},
            {"the button is pressed", [&] { return ++pressedFrames > 2; },
             [&] { PushClick(app, "PausePage/ConfigButton", false); }},
            {"the settings open", [&] { return visible("ConfigPage"); },
             [&] {
                 seen.push_back("settings");
                 const auto path = Lumavell::Testing::ScreenshotPath("window-settings.png");
                 // Captured before Escape is queued, so the picture shows the settings as they
                 // opened.
                 app.CaptureScreen()->SavePng(path);
                 PushKey(SDLK_ESCAPE);
             }},
            {"Escape leaves them open", [&] { return ++pressedFrames > 8; },
             [&] {
                 // A page that closed adds no entry here, and the comparison of the whole list at
                 // the end fails.
                 if (visible("ConfigPage") && level()->IsPaused()) seen.push_back("still open");
                 PushClick(app, "ConfigPage/Panel/BackButton", true);
             }},
            {"Back is pressed", [&] { return ++pressedFrames > 12; },
             [&] { PushClick(app, "ConfigPage/Panel/BackButton", false); }},
            {"the play starts over", [&] { return unloaded == 1 && level() && !level()->HasStarted(); },
             [&] { seen.push_back("restarted"); }},
        };
        // Persistent, so that the script survives the restart of the level. The application owns
        // it, which is why its failure text is copied out before the block ends.
        auto& script = app.AddPersistent(std::make_unique<Script>(app, std::move(steps)));
        GameplayLevelScheduler::Register(app, [&] {
            Lumavell::Levels::Gameplay::GameplayContext ctx;
            ctx.gameplayConfig = &config;
            ctx.midiSynthConfigs = &synthConfigs;
            ctx.appConfig = &appConfig;
            ctx.midiFile = midiFile;
            return ctx;
        });
        app.onLevelUnloaded.Subscribe([&](int) { ++unloaded; });
        app.RegisterLevel(1, [](Engine::Application& a) { a.scene.root.AddChild("Menu"); });
        app.LoadLevel(2);
        app.Run();
        failed = script.failed;
    }
    Systemf::Log::SetEcho(true);
    EXPECT_EQ(failed, "");
    EXPECT_EQ(seen, (std::vector<std::string>{"paused", "settings", "still open", "restarted"}));
}
