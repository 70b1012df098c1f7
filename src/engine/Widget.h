#pragma once
// Base of the controls. The event system hands a widget the pointer events of
// the touches that pressed it; the frame walk updates the active ones.

#include <memory>
#include <string_view>

#include "engine/Math.h"
#include "engine/Node.h"
#include "toolkit/Lifetime.h"

namespace Lumavell::Engine {

struct PointerEvent {
    int fingerId = 0;
    Vec2 position;       // canvas units
    Vec2 pressPosition;  // where the press began
    Vec2 delta;          // movement since the last event of this touch
};

class Widget {
public:
    virtual ~Widget() = default;

    Node* node = nullptr;    // the owner, set by Node::SetWidget
    Uif::Lifetime lifetime;  // for bindings and handlers that outlive the control
    bool interactable = true;

    // Interactable itself, and no group above it turned interaction off.
    bool IsInteractable() const;

    virtual std::unique_ptr<Widget> Clone() const = 0;
    // Points references to nodes of a cloned subtree at their copies.
    virtual void Remap(const NodeMap& map) {}

    // Takes presses (buttons, toggles, inputs) or not (a toggle group).
    virtual bool TakesPress() const { return true; }
    // Takes drags (scroll views, sliders); a press on a button inside a scroll
    // view turns into a drag of the scroll view once the touch moves far enough.
    virtual bool TakesDrag() const { return false; }

    virtual void OnPointerDown(const PointerEvent&) {}
    virtual void OnPointerUp(const PointerEvent&) {}
    virtual void OnClick(const PointerEvent&) {}
    virtual void OnBeginDrag(const PointerEvent&) {}
    virtual void OnDrag(const PointerEvent&) {}
    virtual void OnEndDrag(const PointerEvent&) {}
    virtual void OnScroll(Vec2 wheel) {}
    // Keyboard focus (text inputs).
    virtual bool TakesFocus() const { return false; }
    virtual void OnFocus(bool focused) {}
    virtual void OnTextInput(std::string_view utf8) {}
    // An input method's composition in progress; empty when it ends.
    virtual void OnTextEditing(std::string_view composition, int cursor) {}
    // `control`: Ctrl (or Command) was held.
    virtual void OnKeyDown(int keyCode, bool control) {}

    virtual void Update(float dt) {}

    bool IsPressed() const { return pressed_; }

protected:
    // Gives the keyboard focus back (a text input after Return or Escape).
    void Blur() { blurRequested_ = true; }

private:
    friend class EventSystem;
    bool pressed_ = false;
    bool blurRequested_ = false;
};

template <class W>
std::unique_ptr<Widget> CloneWidget(const W& w) {
    auto copy = std::make_unique<W>(w);
    copy->node = nullptr;
    return copy;
}

}  // namespace Lumavell::Engine
