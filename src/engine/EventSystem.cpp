/*
 * Turns canvas positions, wheel steps, keys and typed text into calls on widgets. A press walks up
 * from the hit node to find a press target and a drag target and stores both in a slot for that
 * finger; moves and the release work from the slot, and the release hit-tests again to decide on a
 * click. Handlers may destroy nodes, so stored widgets are checked with Gone, which itself reads
 * the widget: ForgetDestroyed has to run before destroyed nodes are deleted.
 */
#include "engine/EventSystem.h"

#include <cmath>
#include <exception>
#include <string>

#include "engine/Scene.h"
#include "engine/Widget.h"
#include "toolkit/Log.h"

namespace Lumavell::Engine {

namespace {

template <class F>
void Guard(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Systemf::Log::Error(e.what());
    } catch (...) {
        Systemf::Log::Error("unknown exception in a control handler");
    }
}

bool Gone(Widget* w) {
    if (!w || !w->node) return true;
    for (Node* n = w->node; n; n = n->Parent())
        if (n->IsDestroyed()) return true;
    return false;
}

}  // namespace

bool Widget::IsInteractable() const {
    if (!interactable || !node || !node->ActiveInHierarchy()) return false;
    // One disabled group above the widget is enough; an enabled group nearer to it does not undo
    // that.
    for (Node* n = node; n; n = n->Parent())
        if (n->group && !n->group->interactable) return false;
    return true;
}

Widget* EventSystem::Up(Node* from, bool drag) {
    for (Node* n = from; n; n = n->Parent())
        if (n->widget && (drag ? n->widget->TakesDrag() : n->widget->TakesPress())) return n->widget.get();
    return nullptr;
}

EventSystem::Pointer* EventSystem::FindPointer(int fingerId) {
    for (auto& p : pointers_)
        if (p.down && p.fingerId == fingerId) return &p;
    return nullptr;
}

Widget* EventSystem::PressTargetAt(Vec2 position) const { return Up(scene_.HitTest(position), false); }

void EventSystem::PointerDown(int fingerId, Vec2 position) {
    // A finger that is already down has its old press canceled first, so that widget gets
    // OnPointerUp without a click and one finger holds one slot.
    if (Pointer* old = FindPointer(fingerId)) PointerUp(fingerId, old->lastPosition, true);
    Pointer* p = nullptr;
    for (auto& slot : pointers_)
        if (!slot.down) {
            p = &slot;
            break;
        }
    if (!p) return;
    Node* hit = scene_.HitTest(position);
    *p = Pointer{true, fingerId, Up(hit, false), Up(hit, true), false, position, position};
    // Up does not look at interactable, so a disabled button swallows the press instead of leaving
    // it to a parent.
    if (p->press && !p->press->IsInteractable()) p->press = nullptr;
    if (p->drag && !p->drag->IsInteractable()) p->drag = nullptr;
    Widget* focusTarget = p->press && p->press->TakesFocus() ? p->press : nullptr;
    if (focused_ != focusTarget) SetFocus(focusTarget);
    PointerEvent e{fingerId, position, position, {}};
    if (p->press) {
        p->press->pressed_ = true;
        Guard([&] { p->press->OnPointerDown(e); });
    }
}

void EventSystem::PointerMove(int fingerId, Vec2 position) {
    Pointer* p = FindPointer(fingerId);
    if (!p) return;
    PointerEvent e{fingerId, position, p->pressPosition, position - p->lastPosition};
    p->lastPosition = position;
    if (Gone(p->press)) p->press = nullptr;
    if (Gone(p->drag)) p->drag = nullptr;
    if (!p->dragging && p->drag) {
        Vec2 moved = position - p->pressPosition;
        // A widget that is both pressed and dragged (a slider) follows at once.
        bool own = p->drag == p->press;
        // The distance is taken from the press position, so small slow moves add up. With the
        // threshold at 8, a move of (6, 6) is about 8.5 and starts a drag, while (5, 6) is about
        // 7.8 and does not.
        if (own || std::hypot(moved.x, moved.y) >= dragThreshold) {
            p->dragging = true;
            if (p->press && !own) {
                Widget* press = p->press;
                press->pressed_ = false;
                p->press = nullptr;  // the drag takes over: no click on release
                Guard([&] { press->OnPointerUp(e); });
            }
            Guard([&] { p->drag->OnBeginDrag(e); });
        }
    }
    // The move that starts a drag also sends OnDrag, with the delta since the last move, not since
    // the press.
    if (p->dragging && p->drag) Guard([&] { p->drag->OnDrag(e); });
}

void EventSystem::PointerUp(int fingerId, Vec2 position, bool canceled) {
    Pointer* p = FindPointer(fingerId);
    if (!p) return;
    // A release away from the last known position counts as a move first, so it can still start a
    // drag and lose its click.
    if (p->lastPosition != position) PointerMove(fingerId, position);
    PointerEvent e{fingerId, position, p->pressPosition, {}};
    // The slot is copied and freed before the handlers run, so a handler that calls back in finds
    // this finger up.
    Pointer done = *p;
    *p = Pointer{};
    if (Gone(done.press)) done.press = nullptr;
    if (Gone(done.drag)) done.drag = nullptr;
    if (done.press) {
        done.press->pressed_ = false;
        Guard([&] { done.press->OnPointerUp(e); });
        if (!canceled && done.press->IsInteractable()) {
            Widget* under = Up(scene_.HitTest(position), false);
            if (under == done.press) Guard([&] { done.press->OnClick(e); });
        }
    }
    if (done.dragging && done.drag) Guard([&] { done.drag->OnEndDrag(e); });
}

void EventSystem::Wheel(Vec2 position, Vec2 delta) {
    // Unlike a press, the wheel passes over a disabled widget and goes on to the next parent that
    // takes drags.
    for (Node* n = scene_.HitTest(position); n; n = n->Parent())
        if (n->widget && n->widget->TakesDrag() && n->widget->IsInteractable()) {
            Widget* w = n->widget.get();
            Guard([&] { w->OnScroll(delta); });
            return;
        }
}

void EventSystem::TextInput(std::string_view utf8) {
    if (!focused_ || Gone(focused_)) return;
    Guard([&] { focused_->OnTextInput(utf8); });
    // The handler may have moved the focus, so focused_ is read again. A widget's request to lose
    // the focus takes effect here, after its handler has returned.
    if (focused_ && focused_->blurRequested_) SetFocus(nullptr);
}

void EventSystem::TextEditing(std::string_view composition, int cursor) {
    if (!focused_ || Gone(focused_)) return;
    Guard([&] { focused_->OnTextEditing(composition, cursor); });
}

bool EventSystem::WantsTextInput() const {
    return focused_ && !Gone(focused_) && focused_->TakesFocus() && focused_->node->ActiveInHierarchy();
}

Rect EventSystem::TextInputArea() const { return WantsTextInput() ? focused_->node->WorldBounds() : Rect{}; }

void EventSystem::DropHiddenFocus() {
    if (focused_ && !Gone(focused_) && !focused_->node->ActiveInHierarchy()) SetFocus(nullptr);
}

void EventSystem::KeyDown(KeyCode key, bool control) {
    if (!focused_ || Gone(focused_)) return;
    Guard([&] { focused_->OnKeyDown(static_cast<int>(key), control); });
    if (focused_ && focused_->blurRequested_) SetFocus(nullptr);
}

// focused_ changes before the handlers run, so they already see the new widget; the old one is
// told of its loss first.
void EventSystem::SetFocus(Widget* widget) {
    if (focused_ == widget) return;
    Widget* old = focused_;
    focused_ = widget;
    if (old) old->blurRequested_ = false;
    if (old && !Gone(old)) Guard([&] { old->OnFocus(false); });
    if (widget) Guard([&] { widget->OnFocus(true); });
}

void EventSystem::Reset() {
    pointers_.fill(Pointer{});
    focused_ = nullptr;
}

void EventSystem::ForgetDestroyed() {
    for (auto& p : pointers_) {
        if (!p.down) continue;
        if (Gone(p.press)) p.press = nullptr;
        // Clearing dragging with the target means no OnEndDrag on release; the slot itself stays
        // taken until the finger lifts.
        if (Gone(p.drag)) {
            p.drag = nullptr;
            p.dragging = false;
        }
    }
    if (focused_ && Gone(focused_)) focused_ = nullptr;
}

}  // namespace Lumavell::Engine
