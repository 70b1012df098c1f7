#pragma once
// The main loop: one window (or none, headless), the scene, input, levels and
// the behaviours that run each frame.
//
// A frame (Step): input events are applied; behaviours that have not started
// start, then every enabled behaviour updates, in the order they were added;
// `onUpdate` is raised; widgets and particles update; destroyed nodes are
// removed; a requested level change happens; the scene is laid out and drawn.
//
// Levels are registered by number with a function that builds them (nodes
// under scene.root, behaviours through Add). Loading a level at the end of a
// frame destroys the current level's behaviours and nodes, raises
// `onLevelUnloaded` with its number, and builds the new one.
//
//   struct MenuLevel : Engine::Behaviour {
//       Engine::Application& app;
//       explicit MenuLevel(Engine::Application& a) : app(a) {
//           Engine::Node& canvas = app.scene.root.AddChild("Canvas");
//           canvas.rect.Fill();
//           auto& play = Engine::Ui::MakeButton(canvas, "PlayButton", "Play");
//           play.onClick += [this] { app.LoadLevel(2); };
//       }
//       void Update(float dt) override { /* every frame */ }
//   };
//   app.RegisterLevel(1, [](Engine::Application& a) { a.Add(std::make_unique<MenuLevel>(a)); });
//   app.LoadLevel(1);
//   app.Run();

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/DrawList.h"
#include "engine/EventSystem.h"
#include "engine/Input.h"
#include "engine/InputEvent.h"
#include "engine/Scene.h"
#include "toolkit/Event.h"

namespace Lumavell::Engine {

class Renderer;
class Texture;

struct AppOptions {
    std::string title = "Lumavell";
    int width = 1280, height = 720;  // pixels
    // No window: the software renderer draws into memory when the screen is
    // captured, time advances only by Step, events come only from the caller.
    bool headless = false;
    bool resizable = true;
    Vec2 referenceSize{1280, 720};
    bool matchHeight = true;
};

class Application {
public:
    explicit Application(AppOptions options = {});
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The application that is running (the most recently created), or null.
    static Application* Current();

    Scene scene;
    Input input;
    EventSystem events{scene};

    // Time.
    double Time() const { return time_; }  // seconds of frames so far
    // The clock input events are stamped with, in seconds: the platform's
    // own with a window, Time() when headless (nothing happens between frames).
    double EventClock() const;
    // The event clock when this frame's events were applied: an event's age
    // at this frame is FrameEventClock() - event.time.
    double FrameEventClock() const { return frameEventClock_; }
    float DeltaTime() const { return deltaTime_; }
    long FrameCount() const { return frameCount_; }
    int targetFrameRate = 60;        // frame cap of Run; 0: no cap beyond vsync
    int DisplayRefreshRate() const;  // 60 when unknown or headless
    bool IsHeadless() const { return options_.headless; }
    // On devices that turn the screen: whether it may flip between the two
    // landscape orientations during play (desktops ignore it).
    void AllowLandscapeRotation(bool allow);

    // Levels.
    using LevelBuilder = std::function<void(Application&)>;
    void RegisterLevel(int number, LevelBuilder builder);
    // Takes effect at the end of the current frame; throws std::out_of_range
    // for a number that is not registered. The last request of a frame wins.
    void LoadLevel(int number);
    int CurrentLevel() const { return level_; }
    Uif::Event<int> onLevelUnloaded;
    // After a level's builder ran, with its number: for what every level
    // shows on top of its own nodes (the hint banners).
    Uif::Event<int> onLevelLoaded;

    // Behaviours: a level's (destroyed with it) or persistent (until the end).
    template <class B>
    B& Add(std::unique_ptr<B> b) {
        B& ref = *b;
        levelBehaviours_.push_back(std::move(b));
        return ref;
    }
    template <class B>
    B& AddPersistent(std::unique_ptr<B> b) {
        B& ref = *b;
        persistentBehaviours_.push_back(std::move(b));
        return ref;
    }
    // Destroys a behaviour at the end of the frame.
    void Remove(Behaviour& b);

    // Notifications besides the behaviours' own.
    Uif::Event<float> onUpdate;     // every frame, after the behaviours
    Uif::Event<bool> onFocus;       // window focus gained (true) or lost
    Uif::Event<bool> onPause;       // minimised or sent to the background (true), back (false)
    Uif::Event<> onQuit;            // before the loop ends
    Uif::Event<int, int> onResize;  // new window size in pixels
    Uif::Event<> onBack;            // Escape or the Android back key

    // The loop.
    // Until Quit (or the window closes, or SIGTERM, SIGINT or SIGHUP come);
    // the level to start is loaded first if none is. The quit notification
    // is always sent before it returns, so whatever saves on quit saves.
    void Run();
    void Step(float dt);  // one frame of dt seconds; a termination signal becomes the quit notification
    void Quit() { quitRequested_ = true; }
    bool QuitRequested() const { return quitRequested_; }
    // Queues an event for the next frame (the driver feeds input this way);
    // one without a time is stamped with the event clock now.
    void PushEvent(InputEvent event);
    // A file dropped on the window, by its full path: `onFileDropped` is
    // raised with it at the start of the next frame. The window's drops come
    // this way; tests call it themselves.
    void DropFile(std::string path) { droppedFiles_.push_back(std::move(path)); }
    Uif::Event<const std::string&> onFileDropped;
    // Sends the focus, pause and quit notifications as the window would; the
    // quit notification goes out once, however many paths ask for it.
    void NotifyFocus(bool focused);
    void NotifyPause(bool paused);
    void NotifyQuit();
    // Resizes the window (or the off-screen frame).
    void Resize(int width, int height);
    // Whether the platform's text input is on: only while a text field has
    // the focus (see EventSystem::WantsTextInput). Headless, only the state.
    bool TextInputActive() const { return textInputActive_; }

    // The screen's pixels (y up) as the scene is now, and the same as a PNG file.
    std::shared_ptr<Texture> CaptureScreen();
    void SaveScreenshot(const std::filesystem::path& path);
    const DrawList& LastDrawList() const { return drawList_; }
    // Lays out and builds the draw list without drawing (benchmarks).
    void BuildFrame();

private:
    void ApplyEvents();
    void HandleEvent(const InputEvent& e);
    void RunBehaviours(float dt);
    void SwitchLevel();
    void SyncTextInput();
    void Draw();
    template <class F>
    void EachBehaviour(F&& f);
    int FingerFor(std::int64_t platformId, bool allocate);
    Vec2 ScreenPoint(float xPixelsFromTop, float yPixelsFromTop) const;

    // The window and what else belongs to the platform layer.
    struct Platform;

    AppOptions options_;
    std::unique_ptr<Platform> platform_;
    std::unique_ptr<Renderer> renderer_;
    DrawList drawList_;
    std::deque<InputEvent> pending_;
    std::vector<std::string> droppedFiles_;
    std::map<int, LevelBuilder> levels_;
    int level_ = -1, requestedLevel_ = -1;
    std::vector<std::unique_ptr<Behaviour>> levelBehaviours_, persistentBehaviours_;
    std::vector<Behaviour*> removals_;
    std::vector<std::pair<std::int64_t, int>> fingers_;  // platform finger id, ours
    double time_ = 0;
    double frameEventClock_ = 0;
    float deltaTime_ = 0;
    long frameCount_ = 0;
    bool quitRequested_ = false, quitNotified_ = false, mouseDown_ = false, paused_ = false;
    bool textInputActive_ = false;
    Rect textInputArea_;
    // The signal handlers in place before this application, put back when it goes.
    std::vector<std::pair<int, void (*)(int)>> previousSignalHandlers_;
};

}  // namespace Lumavell::Engine
