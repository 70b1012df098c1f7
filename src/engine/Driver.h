#pragma once
// Drives an application from a test: finds nodes by path from the level's
// root ("Canvas/Panel/PlayButton"), sends real input events (the mouse as
// finger 0) through the same code a window's events take, and ticks frames
// with a fixed frame time. Every action ends with at least one frame, so its
// effects are visible when it returns.
//
//   Engine::Application app({.headless = true});
//   app.RegisterLevel(1, BuildMenu);
//   Engine::Driver driver(app);
//   driver.LoadLevel(1);
//   driver.Click("Canvas/PlayButton");
//   driver.Type("Canvas/Login/Name", "ada");
//   driver.Submit();
//   driver.Advance(0.25f);  // let a page transition end
//   EXPECT_EQ(driver.TextOf("Canvas/Status"), "Welcome");

#include <memory>
#include <string>
#include <string_view>

#include "engine/Application.h"
#include "engine/KeyCode.h"

namespace Lumavell::Engine {

class Driver {
public:
    explicit Driver(Application& app, float frameTime = 1.0f / 60) : app(app), frameTime(frameTime) {}

    Application& app;
    float frameTime;

    // Throws std::runtime_error naming the first missing segment and what is there instead.
    Node& Find(std::string_view path) const;
    bool Exists(std::string_view path) const { return app.scene.Find(path) != nullptr; }
    // Active in the hierarchy and not faded out by a group.
    bool IsVisible(std::string_view path) const;
    // The text the player reads (markup removed): the node's own text, else
    // that of its child "Text" or "Label".
    std::string TextOf(std::string_view path) const;
    // The subtree as indented lines (name, "(off)" when inactive, its text),
    // for a failing test's message; an empty path describes both roots.
    std::string Describe(std::string_view path = {}) const;
    template <class W>
    W& Widget(std::string_view path) const {
        Node& n = Find(path);
        if (W* w = n.Get<W>()) return *w;
        throw std::runtime_error("node '" + std::string(path) + "' has no widget of the asked type");
    }

    void Tick(int frames = 1);
    // Ticks frames until `seconds` have passed (at least one frame).
    void Advance(float seconds);
    // Ticks until `done()` holds, at most `seconds`; returns whether it came.
    template <class F>
    bool AdvanceUntil(F&& done, float seconds = 5) {
        for (float t = 0; t <= seconds; t += frameTime) {
            if (done()) return true;
            Tick();
        }
        return done();
    }
    void LoadLevel(int number);  // and ticks until it is running (two frames)

    // Pointer actions at the centre of a node; they throw only when the node
    // is missing or inactive. Whether the touch reaches it is the scene's
    // business, as for a player (see CanClick).
    void Click(std::string_view path);
    void ClickAt(Vec2 canvas);
    bool CanClick(std::string_view path) const;
    void Press(std::string_view path);
    void Release();
    // Drags from the node's centre by `delta` canvas units over `frames` frames, then releases.
    void Drag(std::string_view path, Vec2 delta, int frames = 6);
    void Scroll(std::string_view path, float notches);  // mouse wheel over the node, positive up
    void Toggle(std::string_view path) { Click(path); }
    // Opens a drop-down and clicks its option `index`.
    void Select(std::string_view path, int index);
    // Moves a slider's value by dragging to the point of that value.
    void SetSlider(std::string_view path, float value);

    // Touch-screen fingers (platform finger ids; the application numbers them
    // from 1 in the order they go down). Each ticks one frame.
    void FingerDown(long long fingerId, Vec2 canvas);
    void FingerMove(long long fingerId, Vec2 canvas);
    void FingerUp(long long fingerId, Vec2 canvas);

    // Keyboard.
    void Type(std::string_view path, std::string_view text);  // focuses the input, then types
    void TypeText(std::string_view text);                     // into whatever has the focus
    // An input method composing text (cursor in code points); "" ends it.
    void Compose(std::string_view text, int cursor);
    void PressKey(KeyCode key, bool control = false);  // down, a frame, up, a frame
    void KeyDown(KeyCode key, bool control = false);
    void KeyUp(KeyCode key);
    void Submit() { PressKey(KeyCode::Return); }
    void Back() { PressKey(KeyCode::Escape); }

    std::shared_ptr<Texture> Screenshot() { return app.CaptureScreen(); }

private:
    Vec2 CentreOf(std::string_view path) const;
    void Mouse(InputEventType type, Vec2 canvas);
    void Finger(InputEventType type, long long fingerId, Vec2 canvas);
    Vec2 pointer_;
};

}  // namespace Lumavell::Engine
