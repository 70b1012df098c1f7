// Every way a player leaves keeps the settings, in a real window and the real
// event loop: the menu's Quit button, closing the window, a termination
// signal, and losing focus before being killed outright.

#include <SDL.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/GameScheduler.h"
#include "app/SettingsKeeper.h"
#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Button.h"
#include "engine/Scene.h"
#include "engine/Ui.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

using namespace Lumavell;

namespace {

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Pushes a left click at a node's centre into SDL's own queue, as the window system would.
void ClickInWindow(Engine::Application& app, Engine::Node& node) {
    node.UpdateLayout();
    const Engine::Vec2 screen = app.scene.CanvasToScreen(node.WorldCenter());
    for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event e{};
        e.type = type;
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = static_cast<int>(std::lround(screen.x));
        e.button.y = static_cast<int>(std::lround(app.scene.ScreenSize().y - screen.y));
        SDL_PushEvent(&e);
    }
}

void PushWindowEvent(Engine::Application& app, Uint8 windowEvent) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = 0;
    e.window.event = windowEvent;
    SDL_PushEvent(&e);
}

// Frame by frame: edit a setting as the settings page would, then leave.
class Script final : public Engine::Behaviour {
public:
    std::function<void(int frame)> step;
    int frame = 0;
    void Update(float) override { step(++frame); }
};

struct Leaving {
    const char* how;
    // Called from frame 4 on; true at the frame the process is killed, when
    // the file is read as it stands (otherwise it is read after the loop).
    std::function<bool(Engine::Application&, Engine::Node& quitButton, int frame)> leave;
};

}  // namespace

TEST(QuitSavesSettings, EveryWayOfLeavingKeepsAnEditedSetting) {
    Systemf::Log::SetEcho(false);
    std::string fileWhenKilled;
    const Leaving ways[] = {
        {"the menu's Quit button",
         [](Engine::Application& app, Engine::Node& button, int frame) {
             if (frame == 4) ClickInWindow(app, button);
             return false;
         }},
        {"closing the window",
         [](Engine::Application&, Engine::Node&, int frame) {
             if (frame == 4) {
                 SDL_Event e{};
                 e.type = SDL_QUIT;
                 SDL_PushEvent(&e);
             }
             return false;
         }},
        {"SIGTERM",
         [](Engine::Application&, Engine::Node&, int frame) {
             if (frame == 4) std::raise(SIGTERM);
             return false;
         }},
        {"focus loss, then killed",
         [](Engine::Application& app, Engine::Node&, int frame) {
             if (frame == 4) PushWindowEvent(app, SDL_WINDOWEVENT_FOCUS_LOST);
             return frame == 7;  // killed: nothing more runs
         }},
    };
    for (const Leaving& way : ways) {
        SCOPED_TRACE(way.how);
        Testing::TempFolder folder;
        bool killed = false;
        std::string file;
        {
            Engine::Application app(Engine::AppOptions{.width = 640, .height = 360, .headless = false});
            auto& scheduler = app.AddPersistent(std::make_unique<Levels::GameScheduler>());
            scheduler.Attach(app);
            auto& keeper = app.AddPersistent(std::make_unique<SettingsKeeper>(folder.path(), scheduler));
            keeper.Load();
            Engine::Node* quitButton = nullptr;
            app.RegisterLevel(1, [&](Engine::Application& a) {
                Engine::Button& button = Engine::Ui::MakeButton(a.scene.root, "QuitButton", "Quit");
                button.node->rect.At({0.5f, 0.5f}).Size({300, 90});
                button.onClick.Subscribe([&a] { a.Quit(); });
                quitButton = button.node;
                auto& script = a.Add(std::make_unique<Script>());
                script.step = [&](int frame) {
                    if (frame == 3) scheduler.gameplayConfig.judgeTimeOffset = 0.0375f;
                    if (frame >= 4 && !killed && way.leave(a, *quitButton, frame)) {
                        killed = true;
                        file = ReadText(folder / "JsonStorage");
                        a.Quit();
                    }
                    if (frame > 600) a.Quit();  // the way out did not work: end the test
                };
            });
            app.LoadLevel(1);
            app.Run();
            EXPECT_LT(app.FrameCount(), 600);
        }
        if (!killed) file = ReadText(folder / "JsonStorage");
        EXPECT_NE(file.find("0.0375"), std::string::npos) << file;
    }
    Systemf::Log::SetEcho(true);
}
