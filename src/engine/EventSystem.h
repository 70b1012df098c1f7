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
    // An input method's text being composed (not yet typed), and the
    // cursor in it in code points; empty when the composition ends.
    void TextEditing(std::string_view composition, int cursor);
    void KeyDown(KeyCode key, bool control = false);

    Widget* Focused() const { return focused_; }
    void SetFocus(Widget* widget);
    // Whether typed text is wanted now: a text field has the focus. The
    // platform's text input (and its input method) runs only while it is, so
    // that keys of play are never taken as text.
    bool WantsTextInput() const;
    // The canvas rectangle of the focused text field, where an input method
    // places its candidate window.
    Rect TextInputArea() const;
    // The widget a press at this point would reach, or null.
    Widget* PressTargetAt(Vec2 position) const;

    // Drops every pointer and the focus (level change).
    void Reset();
    // Drops references into nodes about to be removed by the end-of-frame sweep.
    void ForgetDestroyed();
    // Once a frame: a focused control that was hidden (its page closed)
    // gives up the focus, as if the player had left it.
    void DropHiddenFocus();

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
