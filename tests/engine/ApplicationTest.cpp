// The main loop: levels, behaviours, lifecycle notifications and input timing.

#include <gtest/gtest.h>

#include <SDL.h>

#include "SamplePageSupport.h"
#include "engine/Texture.h"
#include "support/LogCapture.h"
#include "toolkit/Log.h"

using namespace Lumavell::Engine;
using namespace Lumavell::Engine::Testing;

namespace {

// Several recorders write into one list, so a test can check the order of events across behaviours
// and not just within one.
struct Journal {
    std::vector<std::string> lines;
};

// Notes each lifecycle call in the journal under its own name. Updates are only counted, so the
// expected lines do not depend on how many frames ran. The destructor writes too, so the journal
// must outlive every recorder.
class Recorder : public Behaviour {
public:
    Recorder(Journal& j, std::string name) : j_(j), name_(std::move(name)) {}
    ~Recorder() override { j_.lines.push_back(name_ + " end"); }
    void Start() override { j_.lines.push_back(name_ + " start"); }
    void Update(float dt) override { ++updates; }
    void OnFocus(bool f) override { j_.lines.push_back(name_ + (f ? " focus" : " blur")); }
    void OnPause(bool p) override { j_.lines.push_back(name_ + (p ? " pause" : " resume")); }
    void OnQuit() override { j_.lines.push_back(name_ + " quit"); }
    int updates = 0;

private:
    Journal& j_;
    std::string name_;
};

TEST(Levels, LoadingALevelEndsTheOldOneAndKeepsPersistentObjects) {
    Journal j;  // outlives the application, whose behaviours write into it as they end
    Application app(HeadlessOptions());
    Driver driver(app);
    Recorder* keeper = nullptr;
    app.RegisterLevel(0, [&](Application& a) {
        a.scene.root.AddChild("Splash");
        // The callback runs on each load of level 0; the check keeps a second load from adding
        // another persistent recorder.
        if (!keeper) {
            keeper = &a.AddPersistent(std::make_unique<Recorder>(j, "keeper"));
            a.scene.persistentRoot.AddChild("Banner");
        }
        a.Add(std::make_unique<Recorder>(j, "splash"));
    });
    app.RegisterLevel(1, [&](Application& a) {
        a.scene.root.AddChild("Menu");
        a.Add(std::make_unique<Recorder>(j, "menu"));
    });
    std::vector<int> unloaded;
    app.onLevelUnloaded += [&](int n) { unloaded.push_back(n); };
    // A number that was never registered throws, and the list of unloaded levels checked below
    // shows that it counts as no unload.
    EXPECT_THROW(app.LoadLevel(7), std::out_of_range);

    driver.LoadLevel(0);
    driver.LoadLevel(1);
    EXPECT_EQ(app.CurrentLevel(), 1);
    // Loading level 0 first adds nothing here, as no level stood before it.
    EXPECT_EQ(unloaded, (std::vector<int>{0}));
    EXPECT_FALSE(driver.Exists("Splash"));
    EXPECT_TRUE(driver.Exists("Menu"));
    EXPECT_TRUE(driver.Exists("Banner"));  // found under the persistent root
    // "splash end" comes before "menu start": the old level's behaviours are destroyed before the
    // new ones start. The keeper has no end line, since it survives the change.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"keeper start", "splash start", "splash end", "menu start"}));
    EXPECT_EQ(keeper->updates, 3);  // from the frame after it was added
}

// The spawner adds its child in the middle of the first frame. That frame must neither start nor
// update the child, so the journal stays empty until the second step.
TEST(Levels, BehavioursAddedDuringAFrameStartOnTheNext) {
    Journal j;
    Application app(HeadlessOptions());
    struct Spawner : Behaviour {
        Application& app;
        Journal& j;
        Spawner(Application& a, Journal& j) : app(a), j(j) {}
        void Update(float) override {
            if (!spawned) app.Add(std::make_unique<Recorder>(j, "child"));
            // Without the flag every frame would add another child.
            spawned = true;
        }
        bool spawned = false;
    };
    app.Add(std::make_unique<Spawner>(app, j));
    app.Step(0.016f);
    EXPECT_TRUE(j.lines.empty());
    app.Step(0.016f);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"child start"}));
}

TEST(Lifecycle, FocusPauseAndQuitReachEveryBehaviourAndFailuresAreContained) {
    Systemf::Log::SetEcho(false);
    Journal j;
    Application app(HeadlessOptions());
    // Added before the recorder, so its failures come first in each frame and would stop the
    // recorder if they were not caught one behaviour at a time.
    struct Thrower : Behaviour {
        void Start() override { throw std::runtime_error("start failed"); }
        void Update(float) override { throw std::runtime_error("update failed"); }
    };
    app.Add(std::make_unique<Thrower>());
    Recorder& r = app.Add(std::make_unique<Recorder>(j, "r"));
    // Start runs in the first tick and not in Add, so a capture made only now still sees "start
    // failed".
    const Lumavell::Testing::LogCapture log;
    Driver driver(app);
    driver.Tick(2);
    EXPECT_EQ(r.updates, 2);
    // Start is tried once, even though it failed, and Update is still called in both frames: one
    // line and then two.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"start failed", "update failed", "update failed"}));

    // All four events are queued before one tick and must reach the behaviour in that tick, in the
    // order they were pushed. Minimized arrives as a pause and Restored as a resume.
    for (InputEventType type :
         {InputEventType::FocusLost, InputEventType::Minimized, InputEventType::Restored, InputEventType::Quit}) {
        InputEvent e;
        e.type = type;
        app.PushEvent(e);
    }
    driver.Tick();
    EXPECT_EQ(j.lines, (std::vector<std::string>{"r start", "r blur", "r pause", "r resume", "r quit"}));
    app.Quit();
    EXPECT_TRUE(app.QuitRequested());
}

// Code that polls once a frame would miss a tap shorter than a frame, so a release is held back
// until the frame after its press. Frame 1 sees the touch begin, frame 2 sees it end and the key
// go down, frame 3 sees the key go up. The events behind a held one wait with it, which keeps
// their order.
TEST(InputTiming, APressAndReleaseInOneFrameAreSeenInTwoFrames) {
    Application app(HeadlessOptions());
    std::vector<std::string> seen;
    app.onUpdate += [&](float) {
        // Each touch is noted as finger:phase, so the mouse press, which arrives as finger 0,
        // reads "0:0".
        for (auto& t : app.input.Touches())
            seen.push_back(std::to_string(t.fingerId) + ":" + std::to_string(static_cast<int>(t.phase)));
        if (app.input.GetKeyDown(KeyCode::S)) seen.push_back("S down");
        if (app.input.GetKeyUp(KeyCode::S)) seen.push_back("S up");
    };
    InputEvent e;
    e.type = InputEventType::MouseDown;
    e.position = {10, 350};
    app.PushEvent(e);
    e.type = InputEventType::MouseUp;
    app.PushEvent(e);
    InputEvent k;
    k.type = InputEventType::KeyDown;
    k.key = KeyCode::S;
    app.PushEvent(k);
    k.type = InputEventType::KeyUp;
    app.PushEvent(k);
    // The fourth step adds nothing, which shows that the queue is empty and that the key's release
    // is reported once.
    for (int i = 0; i < 4; ++i) app.Step(0.016f);
    // Began, then Ended (with the key press), then the key release.
    EXPECT_EQ(seen, (std::vector<std::string>{"0:0", "0:3", "S down", "S up"}));
    ASSERT_TRUE(app.input.Touches().empty());
}

TEST(InputTiming, TouchesUseScreenPixelsWithYUp) {
    Application app(HeadlessOptions(640, 360));
    InputEvent e;
    e.type = InputEventType::FingerDown;
    e.fingerId = 77;
    // Finger positions are fractions of the window: x is 0.25 * 640 = 160, and y is turned over,
    // (1 - 0.25) * 360 = 270.
    e.position = {0.25f, 0.25f};  // y from the top
    app.PushEvent(e);
    app.Step(0.016f);
    ASSERT_EQ(app.input.Touches().size(), 1u);
    const Touch& t = app.input.Touches()[0];
    // Small ids start at 1 for fingers, as the mouse uses 0.
    EXPECT_EQ(t.fingerId, 1);  // the platform's id maps to the lowest free small id
    EXPECT_FLOAT_EQ(t.position.x, 160);
    EXPECT_FLOAT_EQ(t.position.y, 270);
    EXPECT_EQ(t.phase, TouchPhase::Began);
    app.Step(0.016f);
    // The finger is still down and no event came, so the touch stays listed with a phase of its
    // own instead of beginning again.
    EXPECT_EQ(app.input.Touches()[0].phase, TouchPhase::Stationary);
}

// Events carry their own time, which may be earlier than the frame that handles them. Both the
// press and the release must keep it, and an event pushed without a time gets the clock's value at
// the push.
TEST(InputEvents, TouchesAndKeysKeepTheTimeOfTheirEvents) {
    Application app(HeadlessOptions(640, 360));
    app.Step(0.5f);
    // Headless, the event clock is the frames' time.
    EXPECT_DOUBLE_EQ(app.EventClock(), 0.5);
    InputEvent finger;
    finger.type = InputEventType::FingerDown;
    finger.fingerId = 5;
    finger.position = {0.5f, 0.5f};
    finger.time = 0.375;  // came during the last frame
    app.PushEvent(finger);
    InputEvent key;
    key.type = InputEventType::KeyDown;
    key.key = KeyCode::S;  // no time: stamped when pushed
    app.PushEvent(key);
    app.Step(0.25f);
    // The step of 0.25 s began at 0.5, and that is the time the frame's event clock shows.
    EXPECT_DOUBLE_EQ(app.FrameEventClock(), 0.5);
    ASSERT_EQ(app.input.Touches().size(), 1u);
    EXPECT_DOUBLE_EQ(app.input.Touches()[0].time, 0.375);
    EXPECT_DOUBLE_EQ(app.input.KeyTime(KeyCode::S), 0.5);

    key.type = InputEventType::KeyUp;
    key.time = 0.625;
    app.PushEvent(key);
    finger.type = InputEventType::FingerUp;
    finger.time = 0.7;
    app.PushEvent(finger);
    app.Step(0.25f);
    // The key's time is that of its latest event, so the release at 0.625 replaces the press at
    // 0.5.
    EXPECT_DOUBLE_EQ(app.input.KeyTime(KeyCode::S), 0.625);
    // A finger that has been lifted stays in the list for the frame of its end, so its time can
    // still be read.
    ASSERT_EQ(app.input.Touches().size(), 1u);
    EXPECT_EQ(app.input.Touches()[0].phase, TouchPhase::Ended);
    EXPECT_DOUBLE_EQ(app.input.Touches()[0].time, 0.7);
}

TEST(InputEvents, PlatformEventsArriveInTheEnginesTerms) {
    Application app(HeadlessOptions(640, 360));
    // The test takes its own hold on SDL's event subsystem, which counts its users, and gives it
    // back after Run.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);
    // SDL copies the event into its queue, so one variable can serve for all pushes. A result of 1
    // means it was queued; 0 would mean that a filter dropped it.
    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;  // made from a touch: the finger reports it
    e.button.which = SDL_TOUCH_MOUSEID;
    e.button.button = SDL_BUTTON_LEFT;
    push(e);
    e.button.which = 0;
    e.button.button = SDL_BUTTON_RIGHT;  // not the play's button
    push(e);
    // SDL_Event is a union: bytes left from the mouse event would otherwise be read as fields of
    // the key event.
    e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_s;
    e.key.repeat = 1;  // a repeat is no new press
    push(e);
    e.key.keysym.sym = SDLK_d;
    e.key.repeat = 0;
    push(e);
    e = {};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = 2;
    // A flipped wheel reports its movement with the sign reversed, so 2 must arrive as -2.
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    push(e);
    e = {};
    e.type = SDL_FINGERDOWN;
    e.tfinger.fingerId = 1234;
    e.tfinger.x = 0.25f;
    e.tfinger.y = 0.75f;
    push(e);

    app.targetFrameRate = 0;
    std::vector<Touch> touches;
    bool dDown = false, sDown = false;
    Vec2 wheel;
    // Presses and wheel movement belong to a single frame, so they are copied out during the
    // update and checked after Run returns.
    app.onUpdate += [&](float) {
        touches = app.input.Touches();
        dDown = app.input.GetKeyDown(KeyCode::D);
        sDown = app.input.GetKeyDown(KeyCode::S);
        wheel = app.input.WheelDelta();
        app.Quit();
    };
    app.Run();
    SDL_QuitSubSystem(SDL_INIT_EVENTS);

    ASSERT_EQ(touches.size(), 1u);  // the finger alone
    EXPECT_EQ(touches[0].fingerId, 1);
    EXPECT_FLOAT_EQ(touches[0].position.x, 160);
    // y is turned over: (1 - 0.75) * 360 = 90.
    EXPECT_FLOAT_EQ(touches[0].position.y, 90);
    EXPECT_TRUE(dDown);
    EXPECT_FALSE(sDown);
    EXPECT_FLOAT_EQ(wheel.y, -2);
}

TEST(Loop, RunStepsUntilQuitIsAsked) {
    Application app(HeadlessOptions());
    app.targetFrameRate = 0;
    int level = -1;
    // The level number is already set when the callback runs, so the callback can read it from the
    // application.
    app.RegisterLevel(3, [&](Application& a) { level = a.CurrentLevel(); });
    int frames = 0;
    app.onUpdate += [&](float dt) {
        EXPECT_GE(dt, 0);
        // Quitting inside the fifth update must end the loop with no sixth one.
        if (++frames == 5) app.Quit();
    };
    app.Run();  // starts the lowest registered level
    EXPECT_EQ(frames, 5);
    EXPECT_EQ(level, 3);
}

// A name must match exactly: another case, a leading space or an empty string gives no key instead
// of a near match.
TEST(KeyCodes, NamesMapToKeysCaseSensitively) {
    struct Case {
        const char* name;
        std::optional<KeyCode> key;
    } cases[] = {{"S", KeyCode::S},
                 {"Space", KeyCode::Space},
                 {"J", KeyCode::J},
                 {"Alpha1", KeyCode::Alpha1},
                 {"Keypad0", KeyCode::Keypad0},
                 {"F12", KeyCode::F12},
                 {"LeftArrow", KeyCode::LeftArrow},
                 {"s", std::nullopt},
                 {"space", std::nullopt},
                 {"", std::nullopt},
                 {" R", std::nullopt}};
    for (auto& c : cases) EXPECT_EQ(KeyCodeFromName(c.name), c.key) << c.name;
    EXPECT_EQ(KeyCodeName(KeyCode::Keypad9), "Keypad9");
    EXPECT_EQ(KeyCodeName(KeyCode::Escape), "Escape");
}

TEST(Resize, TheCanvasKeepsItsHeightAndFollowsTheAspect) {
    Application app(HeadlessOptions(640, 360));
    std::vector<int> sizes;
    app.onResize += [&](int w, int h) { sizes.insert(sizes.end(), {w, h}); };
    app.Resize(1080, 1920);
    // The callback gets the window's pixels, and gets them during Resize, before any step.
    EXPECT_EQ(sizes, (std::vector<int>{1080, 1920}));
    EXPECT_FLOAT_EQ(app.scene.CanvasSize().y, 720);
    // The canvas stays 720 units high, so its width is 720 * 1080 / 1920 = 405.
    EXPECT_FLOAT_EQ(app.scene.CanvasSize().x, 405);
    app.Step(0.016f);
    // The captured picture is in pixels and not in canvas units.
    EXPECT_EQ(app.CaptureScreen()->Width(), 1080);
}

}  // namespace
