#include "engine/Driver.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/Dropdown.h"
#include "engine/Markup.h"
#include "engine/Slider.h"
#include "engine/Widget.h"

namespace Lumavell::Engine {

Node& Driver::Find(std::string_view path) const { return app.scene.Get(path); }

bool Driver::IsVisible(std::string_view path) const {
    Node* n = app.scene.Find(path);
    if (!n || !n->ActiveInHierarchy()) return false;
    for (Node* p = n; p; p = p->Parent())
        if (p->group && p->group->alpha <= 0) return false;
    return true;
}

std::string Driver::TextOf(std::string_view path) const {
    Node& n = Find(path);
    const Node* holder = n.text ? &n : n.Find("Text") ? n.Find("Text") : n.Find("Label");
    if (!holder || !holder->text) throw std::runtime_error("node '" + std::string(path) + "' shows no text");
    return holder->text->richText ? StripMarkup(holder->text->text) : holder->text->text;
}

namespace {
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
    for (int i = 0; i < std::max(frames, 1); ++i) app.Step(frameTime);
}

void Driver::Advance(float seconds) {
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
    n.UpdateLayout();
    return n.WorldCenter();
}

void Driver::Mouse(unsigned type, Vec2 canvas) {
    pointer_ = canvas;
    Vec2 p = app.scene.CanvasToScreen(canvas);
    int x = static_cast<int>(std::lround(p.x));
    int y = static_cast<int>(std::lround(app.scene.ScreenSize().y - p.y));
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = 0;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.which = 0;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = x;
        e.button.y = y;
    }
    app.PushEvent(e);
}

void Driver::ClickAt(Vec2 canvas) {
    Mouse(SDL_MOUSEBUTTONDOWN, canvas);
    Tick();
    Mouse(SDL_MOUSEBUTTONUP, canvas);
    Tick();
}

void Driver::Click(std::string_view path) { ClickAt(CentreOf(path)); }

bool Driver::CanClick(std::string_view path) const {
    Node& n = Find(path);
    if (!n.ActiveInHierarchy() || !n.widget) return false;
    Engine::Widget* w = app.events.PressTargetAt(CentreOf(path));
    return w == n.widget.get() && w->IsInteractable();
}

void Driver::Press(std::string_view path) {
    Mouse(SDL_MOUSEBUTTONDOWN, CentreOf(path));
    Tick();
}

void Driver::Release() {
    Mouse(SDL_MOUSEBUTTONUP, pointer_);
    Tick();
}

void Driver::Drag(std::string_view path, Vec2 delta, int frames) {
    Vec2 from = CentreOf(path);
    frames = std::max(frames, 1);
    Mouse(SDL_MOUSEBUTTONDOWN, from);
    Tick();
    for (int i = 1; i <= frames; ++i) {
        Mouse(SDL_MOUSEMOTION, from + delta * (static_cast<float>(i) / frames));
        Tick();
    }
    Release();
}

void Driver::Scroll(std::string_view path, float notches) {
    Mouse(SDL_MOUSEMOTION, CentreOf(path));
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = static_cast<Sint32>(notches);
    e.wheel.preciseY = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    app.PushEvent(e);
    Tick();
}

void Driver::Select(std::string_view path, int index) {
    auto& dropdown = Widget<Dropdown>(path);
    if (!dropdown.IsExpanded()) Click(path);
    if (!dropdown.IsExpanded()) throw std::runtime_error("drop-down '" + std::string(path) + "' did not open");
    Node* item = dropdown.Blocker()->Find("Dropdown List/Viewport/Content/Item " + std::to_string(index));
    if (!item) throw std::runtime_error("drop-down '" + std::string(path) + "' has no option " + std::to_string(index));
    item->UpdateLayout();
    ClickAt(item->WorldCenter());
}

void Driver::SetSlider(std::string_view path, float value) {
    auto& slider = Widget<Slider>(path);
    Node& n = *slider.node;
    n.UpdateLayout();
    float t = slider.maxValue == slider.minValue ? 0 : (value - slider.minValue) / (slider.maxValue - slider.minValue);
    t = std::clamp(t, 0.0f, 1.0f);
    const Rect& r = n.localRect;
    Vec2 target = n.world.Apply({r.x + r.width * t, r.y + r.height * 0.5f});
    Mouse(SDL_MOUSEBUTTONDOWN, n.WorldCenter());
    Tick();
    Mouse(SDL_MOUSEMOTION, target);
    Tick();
    Release();
}

void Driver::Finger(unsigned type, long long fingerId, Vec2 canvas) {
    Vec2 p = app.scene.CanvasToScreen(canvas);
    Vec2 screen = app.scene.ScreenSize();
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = fingerId;
    e.tfinger.x = p.x / screen.x;
    e.tfinger.y = 1 - p.y / screen.y;
    app.PushEvent(e);
    Tick();
}

void Driver::FingerDown(long long fingerId, Vec2 canvas) { Finger(SDL_FINGERDOWN, fingerId, canvas); }
void Driver::FingerMove(long long fingerId, Vec2 canvas) { Finger(SDL_FINGERMOTION, fingerId, canvas); }
void Driver::FingerUp(long long fingerId, Vec2 canvas) { Finger(SDL_FINGERUP, fingerId, canvas); }

void Driver::Compose(std::string_view text, int cursor) {
    SDL_Event e{};
    e.type = SDL_TEXTEDITING;
    std::size_t n = std::min<std::size_t>(text.size(), SDL_TEXTEDITINGEVENT_TEXT_SIZE - 1);
    while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(e.edit.text, text.data(), n);
    e.edit.text[n] = 0;
    e.edit.start = cursor;
    e.edit.length = 0;
    app.PushEvent(e);
    Tick();
}

void Driver::TypeText(std::string_view text) {
    // SDL carries at most 31 bytes per event; cut between code points.
    while (!text.empty()) {
        std::size_t n = std::min<std::size_t>(text.size(), SDL_TEXTINPUTEVENT_TEXT_SIZE - 1);
        while (n < text.size() && n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::memcpy(e.text.text, text.data(), n);
        e.text.text[n] = 0;
        app.PushEvent(e);
        text.remove_prefix(n);
    }
    Tick();
}

void Driver::Type(std::string_view path, std::string_view text) {
    Click(path);
    TypeText(text);
}

void Driver::KeyDown(KeyCode key, bool control) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = static_cast<SDL_Keycode>(key);
    e.key.keysym.mod = control ? KMOD_LCTRL : KMOD_NONE;
    e.key.state = SDL_PRESSED;
    app.PushEvent(e);
    Tick();
}

void Driver::KeyUp(KeyCode key) {
    SDL_Event e{};
    e.type = SDL_KEYUP;
    e.key.keysym.sym = static_cast<SDL_Keycode>(key);
    e.key.state = SDL_RELEASED;
    app.PushEvent(e);
    Tick();
}

void Driver::PressKey(KeyCode key, bool control) {
    KeyDown(key, control);
    KeyUp(key);
}

}  // namespace Lumavell::Engine
