#include "engine/Application.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/Dropdown.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "engine/Widget.h"
#include "toolkit/Log.h"

namespace Lumavell::Engine {

namespace {

Application* current = nullptr;

template <class F>
void Guard(const char* where, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Systemf::Log::Error(e.what());
    } catch (...) {
        Systemf::Log::Error(std::string("unknown exception in ") + where);
    }
}

}  // namespace

Application* Application::Current() { return current; }

Application::Application(AppOptions options) : options_(std::move(options)) {
    scene.referenceSize = options_.referenceSize;
    scene.matchHeight = options_.matchHeight;
    if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
    IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
    if (options_.headless) {
        renderer_ = Renderer::Offscreen(options_.width, options_.height);
    } else {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
            throw std::runtime_error(std::string("cannot start SDL video: ") + SDL_GetError());
        Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI | (options_.resizable ? SDL_WINDOW_RESIZABLE : 0);
        window_ = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   options_.width, options_.height, flags);
        if (!window_) {
            std::string error = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
            throw std::runtime_error("cannot open the window: " + error);
        }
        // SDL turns text input on with the video subsystem; it stays off
        // until a text field takes the focus, or an input method would take
        // the keys of play.
        SDL_StopTextInput();
        try {
            renderer_ = Renderer::ForWindow(window_);
        } catch (...) {
            SDL_DestroyWindow(window_);
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
            throw;
        }
    }
    Vec2 size = renderer_->OutputSize();
    scene.SetScreenSize(static_cast<int>(size.x), static_cast<int>(size.y));
    scene.Layout();
    current = this;
}

Application::~Application() {
    for (auto it = levelBehaviours_.rbegin(); it != levelBehaviours_.rend(); ++it) it->reset();
    levelBehaviours_.clear();
    for (auto it = persistentBehaviours_.rbegin(); it != persistentBehaviours_.rend(); ++it) it->reset();
    persistentBehaviours_.clear();
    scene.root.DestroyChildren();
    scene.persistentRoot.DestroyChildren();
    scene.SweepDestroyed();
    renderer_.reset();
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    }
    if (current == this) current = nullptr;
}

int Application::DisplayRefreshRate() const {
    if (!window_) return 60;
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return 60;
    return mode.refresh_rate;
}

void Application::AllowLandscapeRotation(bool allow) {
    SDL_SetHint(SDL_HINT_ORIENTATIONS, allow ? "LandscapeLeft LandscapeRight" : "LandscapeLeft");
}

void Application::RegisterLevel(int number, LevelBuilder builder) { levels_[number] = std::move(builder); }

void Application::LoadLevel(int number) {
    if (!levels_.contains(number)) throw std::out_of_range("no level number " + std::to_string(number) + " is registered");
    requestedLevel_ = number;
}

void Application::Remove(Behaviour& b) { removals_.push_back(&b); }

template <class F>
void Application::EachBehaviour(F&& f) {
    // By index and up to the count at the start: behaviours added meanwhile
    // wait for the next frame.
    for (auto* list : {&persistentBehaviours_, &levelBehaviours_}) {
        std::size_t count = list->size();
        for (std::size_t i = 0; i < count && i < list->size(); ++i)
            if (Behaviour* b = (*list)[i].get()) f(*b);
    }
}

void Application::NotifyFocus(bool focused) {
    if (!focused) input.ReleaseAll();
    EachBehaviour([&](Behaviour& b) { Guard("OnFocus", [&] { b.OnFocus(focused); }); });
    Guard("focus", [&] { onFocus.Invoke(focused); });
}

void Application::NotifyPause(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    EachBehaviour([&](Behaviour& b) { Guard("OnPause", [&] { b.OnPause(paused); }); });
    Guard("pause", [&] { onPause.Invoke(paused); });
}

void Application::NotifyQuit() {
    EachBehaviour([&](Behaviour& b) { Guard("OnQuit", [&] { b.OnQuit(); }); });
    Guard("quit", [&] { onQuit.Invoke(); });
    quitRequested_ = true;
}

void Application::Resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (window_) {
        SDL_SetWindowSize(window_, width, height);
        Vec2 size = renderer_->OutputSize();
        width = static_cast<int>(size.x);
        height = static_cast<int>(size.y);
    } else {
        renderer_ = Renderer::Offscreen(width, height);
    }
    scene.SetScreenSize(width, height);
    scene.Layout();
    Guard("resize", [&] { onResize.Invoke(width, height); });
}

int Application::FingerFor(SDL_FingerID id, bool allocate) {
    for (auto& [sdl, ours] : fingers_)
        if (sdl == id) return ours;
    if (!allocate) return -1;
    int free = 1;
    while (std::any_of(fingers_.begin(), fingers_.end(), [&](auto& f) { return f.second == free; })) ++free;
    fingers_.push_back({id, free});
    return free;
}

Vec2 Application::ScreenPoint(float x, float y) const {
    // Window coordinates (points, y down) to frame pixels with y up.
    Vec2 screen = scene.ScreenSize();
    float sx = 1, sy = 1;
    if (window_) {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_, &w, &h);
        if (w > 0 && h > 0) {
            sx = screen.x / w;
            sy = screen.y / h;
        }
    }
    return {x * sx, screen.y - y * sy};
}

void Application::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        NotifyQuit();
        break;
    case SDL_APP_WILLENTERBACKGROUND:
        NotifyPause(true);
        break;
    case SDL_APP_DIDENTERFOREGROUND:
        NotifyPause(false);
        break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: NotifyFocus(true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: NotifyFocus(false); break;
        case SDL_WINDOWEVENT_MINIMIZED: NotifyPause(true); break;
        case SDL_WINDOWEVENT_RESTORED: NotifyPause(false); break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            Vec2 size = renderer_->OutputSize();
            scene.SetScreenSize(static_cast<int>(size.x), static_cast<int>(size.y));
            Guard("resize", [&] { onResize.Invoke(static_cast<int>(size.x), static_cast<int>(size.y)); });
            break;
        }
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEMOTION: {
        if (e.button.which == SDL_TOUCH_MOUSEID) break;  // already seen as a finger
        if (e.type != SDL_MOUSEMOTION && e.button.button != SDL_BUTTON_LEFT) break;
        Vec2 p = e.type == SDL_MOUSEMOTION ? ScreenPoint(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y))
                                           : ScreenPoint(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
        Vec2 c = scene.ScreenToCanvas(p);
        if (e.type == SDL_MOUSEBUTTONDOWN) {
            mouseDown_ = true;
            input.TouchDown(0, p);
            events.PointerDown(0, c);
        } else if (e.type == SDL_MOUSEBUTTONUP) {
            if (!mouseDown_) break;
            mouseDown_ = false;
            input.TouchUp(0, p);
            events.PointerUp(0, c);
        } else {
            input.MouseMove(p);
            if (mouseDown_) {
                input.TouchMove(0, p);
                events.PointerMove(0, c);
            }
        }
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        Vec2 screen = scene.ScreenSize();
        Vec2 p{e.tfinger.x * screen.x, (1 - e.tfinger.y) * screen.y};
        Vec2 c = scene.ScreenToCanvas(p);
        int id = FingerFor(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
        if (id < 0) break;
        if (e.type == SDL_FINGERDOWN) {
            input.TouchDown(id, p);
            events.PointerDown(id, c);
        } else if (e.type == SDL_FINGERUP) {
            input.TouchUp(id, p);
            events.PointerUp(id, c);
            std::erase_if(fingers_, [&](auto& f) { return f.first == e.tfinger.fingerId; });
        } else {
            input.TouchMove(id, p);
            events.PointerMove(id, c);
        }
        break;
    }
    case SDL_MOUSEWHEEL: {
        Vec2 delta{e.wheel.preciseX, e.wheel.preciseY};
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = delta * -1;
        input.Wheel(delta);
        events.Wheel(scene.ScreenToCanvas(input.MousePosition()), delta);
        break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        auto key = static_cast<KeyCode>(e.key.keysym.sym);
        if (e.type == SDL_KEYUP) {
            input.KeyUp(key);
            break;
        }
        if (!e.key.repeat) input.KeyDown(key);
        bool typing = events.Focused() != nullptr;
        events.KeyDown(key, (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0);
        if (!typing && !e.key.repeat && (key == KeyCode::Escape || key == KeyCode::Back) && !Dropdown::HideOpen())
            Guard("back", [&] { onBack.Invoke(); });
        break;
    }
    case SDL_TEXTINPUT:
        events.TextInput(e.text.text);
        break;
    case SDL_TEXTEDITING:
        events.TextEditing(e.edit.text, e.edit.start);
        break;
    default:
        break;
    }
}

void Application::ApplyEvents() {
    while (!pending_.empty()) {
        const SDL_Event& e = pending_.front();
        // A change that would hide an earlier one of this frame waits for the
        // next frame, and everything after it too, so each frame sees every
        // press and release.
        bool wait = false;
        switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            wait = e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && input.WouldHideTouch(0);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP: {
            int id = FingerFor(e.tfinger.fingerId, false);
            wait = id >= 0 && input.WouldHideTouch(id);
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            wait = !e.key.repeat &&
                   input.WouldHideKey(static_cast<KeyCode>(e.key.keysym.sym), e.type == SDL_KEYDOWN);
            break;
        default:
            break;
        }
        if (wait) break;
        SDL_Event copy = e;
        pending_.pop_front();
        HandleEvent(copy);
    }
}

void Application::RunBehaviours(float dt) {
    EachBehaviour([&](Behaviour& b) {
        if (!b.enabled || b.started_) return;
        b.started_ = true;
        Guard("Start", [&] { b.Start(); });
    });
    EachBehaviour([&](Behaviour& b) {
        if (b.enabled && b.started_) Guard("Update", [&] { b.Update(dt); });
    });
    Guard("update", [&] { onUpdate.Invoke(dt); });
}

void Application::SwitchLevel() {
    int next = requestedLevel_;
    requestedLevel_ = -1;
    for (auto it = levelBehaviours_.rbegin(); it != levelBehaviours_.rend(); ++it)
        Guard("level end", [&] { it->reset(); });
    levelBehaviours_.clear();
    events.Reset();
    scene.root.DestroyChildren();
    scene.SweepDestroyed();
    int old = level_;
    level_ = next;
    if (old >= 0) Guard("level unloaded", [&] { onLevelUnloaded.Invoke(old); });
    Guard("level start", [&] { levels_.at(next)(*this); });
    Guard("level loaded", [&] { onLevelLoaded.Invoke(next); });
    scene.Layout();
}

void Application::Step(float dt) {
    if (dt < 0) dt = 0;
    input.BeginFrame();
    ApplyEvents();
    deltaTime_ = dt;
    time_ += dt;
    ++frameCount_;
    RunBehaviours(dt);
    scene.Update(dt);
    if (!removals_.empty()) {
        for (Behaviour* r : removals_)
            for (auto* list : {&levelBehaviours_, &persistentBehaviours_})
                std::erase_if(*list, [&](const std::unique_ptr<Behaviour>& b) { return b.get() == r; });
        removals_.clear();
    }
    events.DropHiddenFocus();
    if (PendingDestroyCount() > 0) {
        events.ForgetDestroyed();
        scene.SweepDestroyed();
    }
    if (requestedLevel_ >= 0) SwitchLevel();
    SyncTextInput();
    Draw();
}

void Application::SyncTextInput() {
    bool wanted = events.WantsTextInput();
    Rect area = wanted ? events.TextInputArea() : Rect{};
    if (wanted == textInputActive_ && area == textInputArea_) return;
    textInputActive_ = wanted;
    textInputArea_ = area;
    if (!window_) return;
    if (!wanted) {
        SDL_StopTextInput();
        return;
    }
    // The candidate window goes below the field: window points, y down.
    Vec2 lo = scene.CanvasToScreen(area.Min()), hi = scene.CanvasToScreen(area.Max());
    Vec2 screen = scene.ScreenSize();
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    float sx = screen.x > 0 ? w / screen.x : 1, sy = screen.y > 0 ? h / screen.y : 1;
    SDL_Rect rect{static_cast<int>(lo.x * sx), static_cast<int>((screen.y - hi.y) * sy),
                  std::max(1, static_cast<int>((hi.x - lo.x) * sx)), std::max(1, static_cast<int>((hi.y - lo.y) * sy))};
    SDL_SetTextInputRect(&rect);
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
}

void Application::BuildFrame() {
    scene.Layout();
    scene.BuildDrawList(drawList_);
}

void Application::Draw() {
    BuildFrame();
    // Headless, nobody sees the frame: pixels are drawn only when captured,
    // which keeps long driven tests fast.
    if (options_.headless) return;
    renderer_->Draw(drawList_, scene.clearColor);
    renderer_->Present();
}

std::shared_ptr<Texture> Application::CaptureScreen() {
    // Drawn again from the scene as it is now (without presenting): a
    // window's back buffer is undefined after a present, and the last draw
    // list may point at textures released since.
    BuildFrame();
    renderer_->Draw(drawList_, scene.clearColor);
    return renderer_->ReadPixels();
}

void Application::SaveScreenshot(const std::filesystem::path& path) { CaptureScreen()->SavePng(path); }

void Application::Run() {
    if (level_ < 0 && requestedLevel_ < 0 && !levels_.empty()) requestedLevel_ = levels_.begin()->first;
    if (requestedLevel_ >= 0) SwitchLevel();
    Uint64 frequency = SDL_GetPerformanceFrequency();
    Uint64 last = SDL_GetPerformanceCounter();
    while (!quitRequested_) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) pending_.push_back(e);
        Uint64 now = SDL_GetPerformanceCounter();
        // A long stall (a dragged window, a breakpoint) counts as a quarter second at most.
        float dt = std::min(0.25f, static_cast<float>(now - last) / frequency);
        last = now;
        Step(dt);
        if (targetFrameRate > 0) {
            double frame = 1.0 / targetFrameRate;
            double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / frequency;
            if (spent < frame) SDL_Delay(static_cast<Uint32>((frame - spent) * 1000));
        }
    }
}

}  // namespace Lumavell::Engine
