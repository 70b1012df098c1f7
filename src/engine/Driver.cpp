/*
 * Turns test actions into input events and fixed-length frames of the application. A path is
 * resolved to a node, its centre gives a canvas point, and Mouse or Finger converts that point to
 * the units a window reports. Mouse only pushes the event, so its callers tick afterwards, while
 * Finger ticks by itself. pointer_ remembers the last mouse point, which Release uses.
 */
#include "engine/Driver.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/Dropdown.h"
#include "engine/Markup.h"
#include "engine/Slider.h"
#include "engine/Widget.h"

namespace Lumavell::Engine {

Node& Driver::Find(std::string_view path) const { return app.scene.Get(path); }

bool Driver::IsVisible(std::string_view path) const {
    Node* n = app.scene.Find(path);
    // A missing node counts as not visible here, where Find would throw. The loop starts at the
    // node itself, so its own group can hide it as well as an ancestor's.
    if (!n || !n->ActiveInHierarchy()) return false;
    for (Node* p = n; p; p = p->Parent())
        if (p->group && p->group->alpha <= 0) return false;
    return true;
}

std::string Driver::TextOf(std::string_view path) const {
    Node& n = Find(path);
    // The node's own text comes first, then a child "Text", then "Label". A "Text" child without a
    // text component ends in the exception; "Label" is not tried after it.
    const Node* holder = n.text ? &n : n.Find("Text") ? n.Find("Text") : n.Find("Label");
    if (!holder || !holder->text) throw std::runtime_error("node '" + std::string(path) + "' shows no text");
    return holder->text->richText ? StripMarkup(holder->text->text) : holder->text->text;
}

namespace {
// Indents two spaces per level. Children already marked destroyed are skipped even though the tree
// still lists them.
void DescribeInto(const Node& n, int depth, std::string& out) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += n.name.empty() ? "(unnamed)" : n.name;
    if (!n.Active()) out += " (off)";
    if (n.widget) out += " [widget]";
    if (n.text) out += " \"" + n.text->text + "\"";
    out += '\n';
    for (auto& child : n.Children())
        if (!child->IsDestroyed()) DescribeInto(*child, depth + 1, out);
}
}  // namespace

std::string Driver::Describe(std::string_view path) const {
    std::string out;
    if (path.empty()) {
        for (auto& child : app.scene.root.Children()) DescribeInto(*child, 0, out);
        for (auto& child : app.scene.persistentRoot.Children()) DescribeInto(*child, 0, out);
    } else {
        DescribeInto(Find(path), 0, out);
    }
    return out;
}

void Driver::Tick(int frames) {
    // A count of zero or less still runs one frame.
    for (int i = 0; i < std::max(frames, 1); ++i) app.Step(frameTime);
}

void Driver::Advance(float seconds) {
    // Rounds up to whole frames, so 0.02 s at 60 frames a second (1.2 frames) takes 2. The small
    // subtraction absorbs float error: 0.25 s is 15 frames, and a quotient a hair above 15 must
    // not become 16.
    int frames = std::max(1, static_cast<int>(std::ceil(seconds / frameTime - 1e-4f)));
    Tick(frames);
}

void Driver::LoadLevel(int number) {
    app.LoadLevel(number);
    Tick(2);
}

Vec2 Driver::CentreOf(std::string_view path) const {
    Node& n = Find(path);
    if (!n.ActiveInHierarchy()) throw std::runtime_error("node '" + std::string(path) + "' is not active");
    // The layout is brought up to date first, so the centre reflects changes made since the last
    // frame.
    n.UpdateLayout();
    return n.WorldCenter();
}

void Driver::Mouse(InputEventType type, Vec2 canvas) {
    pointer_ = canvas;
    // Canvas points become screen points with y up, and are then flipped: on a screen 720 high, a
    // y of 100.4 becomes 619.6 and is sent as 620.
    Vec2 p = app.scene.CanvasToScreen(canvas);
    InputEvent e;
    e.type = type;
    // Window points, y down, on whole pixels as a window reports them.
    e.position = {static_cast<float>(std::lround(p.x)),
                  static_cast<float>(std::lround(app.scene.ScreenSize().y - p.y))};
    app.PushEvent(e);
}

void Driver::ClickAt(Vec2 canvas) {
    Mouse(InputEventType::MouseDown, canvas);
    // This frame lets the application run with the press held before the release arrives.
    Tick();
    Mouse(InputEventType::MouseUp, canvas);
    Tick();
}

void Driver::Click(std::string_view path) { ClickAt(CentreOf(path)); }

bool Driver::CanClick(std::string_view path) const {
    Node& n = Find(path);
    if (!n.ActiveInHierarchy() || !n.widget) return false;
    // Asks the scene what a press at the centre would hit. Another widget lying over the node
    // makes this false, even when the node's own widget is interactable.
    Engine::Widget* w = app.events.PressTargetAt(CentreOf(path));
    return w == n.widget.get() && w->IsInteractable();
}

void Driver::Press(std::string_view path) {
    Mouse(InputEventType::MouseDown, CentreOf(path));
    Tick();
}

void Driver::Release() {
    // Releases where the mouse last was, which after a drag is its end point.
    Mouse(InputEventType::MouseUp, pointer_);
    Tick();
}

void Driver::Drag(std::string_view path, Vec2 delta, int frames) {
    Vec2 from = CentreOf(path);
    frames = std::max(frames, 1);
    Mouse(InputEventType::MouseDown, from);
    Tick();
    // Counts from 1 to frames so the last move lands exactly on the full delta: 60 units over 6
    // frames give 10, 20 and so on up to 60.
    for (int i = 1; i <= frames; ++i) {
        Mouse(InputEventType::MouseMove, from + delta * (static_cast<float>(i) / frames));
        Tick();
    }
    Release();
}

void Driver::Scroll(std::string_view path, float notches) {
    // The wheel event gets no position here, so the pointer is moved over the node first. One tick
    // follows both events.
    Mouse(InputEventType::MouseMove, CentreOf(path));
    InputEvent e;
    e.type = InputEventType::Wheel;
    e.wheel = {0, notches};
    app.PushEvent(e);
    Tick();
}

void Driver::Select(std::string_view path, int index) {
    auto& dropdown = Widget<Dropdown>(path);
    // An open list is left open, and the second check catches a click that did not open it, for
    // example on a drop-down that is not interactable.
    if (!dropdown.IsExpanded()) Click(path);
    if (!dropdown.IsExpanded()) throw std::runtime_error("drop-down '" + std::string(path) + "' did not open");
    // This path relies on the names Dropdown::Show gives the list and its items; renaming them
    // there breaks it.
    Node* item = dropdown.Blocker()->Find("Dropdown List/Viewport/Content/Item " + std::to_string(index));
    if (!item) throw std::runtime_error("drop-down '" + std::string(path) + "' has no option " + std::to_string(index));
    item->UpdateLayout();
    ClickAt(item->WorldCenter());
}

void Driver::SetSlider(std::string_view path, float value) {
    auto& slider = Widget<Slider>(path);
    Node& n = *slider.node;
    n.UpdateLayout();
    // Turns the value into a fraction of the range, with 0 for an empty range to avoid dividing by
    // zero. For a range of 0 to 10, 2.5 gives 0.25, which on a rect from x -100 with width 200 is
    // x -50. Values outside the range are clamped to the ends.
    float t = slider.maxValue == slider.minValue ? 0 : (value - slider.minValue) / (slider.maxValue - slider.minValue);
    t = std::clamp(t, 0.0f, 1.0f);
    const Rect& r = n.localRect;
    Vec2 target = n.world.Apply({r.x + r.width * t, r.y + r.height * 0.5f});
    // Presses at the centre and then moves to the target, so the value is reached by a drag.
    Mouse(InputEventType::MouseDown, n.WorldCenter());
    Tick();
    Mouse(InputEventType::MouseMove, target);
    Tick();
    Release();
}

void Driver::Finger(InputEventType type, long long fingerId, Vec2 canvas) {
    Vec2 p = app.scene.CanvasToScreen(canvas);
    Vec2 screen = app.scene.ScreenSize();
    InputEvent e;
    e.type = type;
    e.fingerId = fingerId;
    // Finger positions are fractions of the screen with y down: a y of 180 on a screen 720 high
    // becomes 0.75.
    e.position = {p.x / screen.x, 1 - p.y / screen.y};
    app.PushEvent(e);
    Tick();
}

void Driver::FingerDown(long long fingerId, Vec2 canvas) { Finger(InputEventType::FingerDown, fingerId, canvas); }
void Driver::FingerMove(long long fingerId, Vec2 canvas) { Finger(InputEventType::FingerMove, fingerId, canvas); }
void Driver::FingerUp(long long fingerId, Vec2 canvas) { Finger(InputEventType::FingerUp, fingerId, canvas); }

void Driver::Compose(std::string_view text, int cursor) {
    // Composed text goes out as one event, so anything beyond the limit is dropped. The cut moves
    // back while it stands on a UTF-8 continuation byte: before the third byte of a three-byte
    // character, it moves back two, to the character's start.
    std::size_t n = std::min(text.size(), InputEvent::MAX_TEXT_BYTES);
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    InputEvent e;
    e.type = InputEventType::TextEditing;
    e.SetText(text.substr(0, n));
    e.cursor = cursor;
    app.PushEvent(e);
    Tick();
}

void Driver::TypeText(std::string_view text) {
    // Text comes in pieces of a bounded size; cut between code points.
    while (!text.empty()) {
        std::size_t n = std::min(text.size(), InputEvent::MAX_TEXT_BYTES);
        while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        InputEvent e;
        e.type = InputEventType::Text;
        e.SetText(text.substr(0, n));
        app.PushEvent(e);
        text.remove_prefix(n);
    }
    // The pieces are queued together and share this one frame.
    Tick();
}

void Driver::Type(std::string_view path, std::string_view text) {
    Click(path);
    TypeText(text);
}

void Driver::KeyDown(KeyCode key, bool control) {
    InputEvent e;
    e.type = InputEventType::KeyDown;
    e.key = key;
    // The control flag travels in the event's command field.
    e.command = control;
    app.PushEvent(e);
    Tick();
}

void Driver::KeyUp(KeyCode key) {
    InputEvent e;
    e.type = InputEventType::KeyUp;
    e.key = key;
    app.PushEvent(e);
    Tick();
}

void Driver::PressKey(KeyCode key, bool control) {
    KeyDown(key, control);
    KeyUp(key);
}

}  // namespace Lumavell::Engine
