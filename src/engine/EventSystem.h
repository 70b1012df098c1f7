#pragma once
// Routes touches to widgets: a press goes to the nearest widget above the hit
// node that takes presses; moving past a small threshold turns it into a drag
// of the nearest widget that takes drags (a scroll view around a button); a
// release over the pressed widget clicks it. Keys and typed text go to the
// focused widget (a text input). Handlers that throw are logged and skipped.

#include <array>
#include <string_view>

#include "engine/KeyCode.h"
#include "engine/Math.h"

namespace Lumavell::Engine {

class Scene;
class Widget;
class Node;

class EventSystem {
public:
    explicit EventSystem(Scene& scene) : scene_(scene) {}

    float dragThreshold = 8;  // canvas units

    // Canvas positions.
    void PointerDown(int fingerId, Vec2 position);
    void PointerMove(int fingerId, Vec2 position);
    void PointerUp(int fingerId, Vec2 position, bool canceled = false);
    void Wheel(Vec2 position, Vec2 delta);
    void TextInput(std::string_view utf8);
    void KeyDown(KeyCode key, bool control = false);

    Widget* Focused() const { return focused_; }
    void SetFocus(Widget* widget);
    // The widget a press at this point would reach, or null.
    Widget* PressTargetAt(Vec2 position) const;

    // Drops every pointer and the focus (level change).
    void Reset();
    // Drops references into nodes about to be removed by the end-of-frame sweep.
    void ForgetDestroyed();

private:
    struct Pointer {
        bool down = false;
        int fingerId = 0;
        Widget* press = nullptr;
        Widget* drag = nullptr;
        bool dragging = false;
        Vec2 pressPosition, lastPosition;
    };
    Pointer* FindPointer(int fingerId);
    static Widget* Up(Node* from, bool drag);
    Scene& scene_;
    std::array<Pointer, 10> pointers_{};
    Widget* focused_ = nullptr;
};

}  // namespace Lumavell::Engine
