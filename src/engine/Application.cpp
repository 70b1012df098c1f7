/*
 * Owns the window or offscreen renderer, the scene, the input state and the behaviours, and drives
 * them frame by frame. Run turns SDL events into InputEvents and queues them; PushEvent feeds the
 * same queue. Step applies the queue, runs the behaviours, updates the scene, carries out removals
 * and node destruction, switches the level if asked, and draws. Remove and LoadLevel only record a
 * request that Step serves later, so a behaviour may call them from its own update. Behaviour and
 * event callbacks run inside Guard, so one that throws does not stop the frame.
 */
#include "engine/Application.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <csignal>
#include <exception>
#include <optional>
#include <stdexcept>

#include "engine/Dropdown.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "engine/Widget.h"
#include "toolkit/Log.h"

namespace Lumavell::Engine {

namespace {

// Set as the last act of the constructor and cleared by the destructor of the same object.
Application* current = nullptr;

// SDL stamps events with a 32-bit millisecond count that wraps after 49
// days; counted back from the 64-bit clock it never does.
double EventSeconds(Uint32 stamp, Uint64 nowMs) {
    // The unsigned subtraction is right across the wrap: with the clock at 4294967306 its low 32
    // bits are 10, and 10 minus a stamp of 4294967290 gives an age of 16 ms. The min below keeps
    // the result from going under zero.
    const Uint32 age = static_cast<Uint32>(nowMs) - stamp;
    return static_cast<double>(nowMs - std::min<Uint64>(age, nowMs)) / 1000.0;
}

// The engine's event for an SDL event, or nothing for one the engine does not use.
std::optional<InputEvent> FromSdl(const SDL_Event& e, Uint64 nowMs) {
    InputEvent ev;
    ev.time = EventSeconds(e.common.timestamp, nowMs);
    switch (e.type) {
        case SDL_QUIT: ev.type = InputEventType::Quit; return ev;
        case SDL_APP_WILLENTERBACKGROUND: ev.type = InputEventType::EnterBackground; return ev;
        case SDL_APP_DIDENTERFOREGROUND: ev.type = InputEventType::EnterForeground; return ev;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED: ev.type = InputEventType::FocusGained; return ev;
                case SDL_WINDOWEVENT_FOCUS_LOST: ev.type = InputEventType::FocusLost; return ev;
                case SDL_WINDOWEVENT_MINIMIZED: ev.type = InputEventType::Minimized; return ev;
                case SDL_WINDOWEVENT_RESTORED: ev.type = InputEventType::Restored; return ev;
                case SDL_WINDOWEVENT_SIZE_CHANGED: ev.type = InputEventType::Resized; return ev;
                default: return std::nullopt;
            }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // A touch is already seen as a finger.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return std::nullopt;
            ev.type = e.type == SDL_MOUSEBUTTONDOWN ? InputEventType::MouseDown : InputEventType::MouseUp;
            ev.position = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
            return ev;
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return std::nullopt;
            ev.type = InputEventType::MouseMove;
            ev.position = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
            return ev;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            ev.type = e.type == SDL_FINGERDOWN ? InputEventType::FingerDown
                      : e.type == SDL_FINGERUP ? InputEventType::FingerUp
                                               : InputEventType::FingerMove;
            ev.fingerId = e.tfinger.fingerId;
            // SDL gives finger positions as fractions of the window from 0 to 1, unlike the
            // mouse's window coordinates; HandleEvent scales the two differently.
            ev.position = {e.tfinger.x, e.tfinger.y};
            return ev;
        case SDL_MOUSEWHEEL:
            ev.type = InputEventType::Wheel;
            ev.wheel = {e.wheel.preciseX, e.wheel.preciseY};
            // A flipped wheel reports opposite signs, so turning them round gives one direction
            // for both settings.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) ev.wheel = ev.wheel * -1;
            return ev;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            ev.type = e.type == SDL_KEYDOWN ? InputEventType::KeyDown : InputEventType::KeyUp;
            ev.key = static_cast<KeyCode>(e.key.keysym.sym);
            ev.repeat = e.key.repeat != 0;
            // Either Ctrl or the GUI key (Command on a Mac) counts, so shortcuts need no case per
            // platform.
            ev.command = (e.key.keysym.mod & (KMOD_CTRL | KMOD_GUI)) != 0;
            return ev;
        case SDL_TEXTINPUT:
            ev.type = InputEventType::Text;
            ev.SetText(e.text.text);
            return ev;
        case SDL_TEXTEDITING:
            ev.type = InputEventType::TextEditing;
            ev.SetText(e.edit.text);
            ev.cursor = e.edit.start;
            return ev;
        default: return std::nullopt;
    }
}

// Set by a termination signal; the next frame turns it into the quit
// notification, since a handler may do nothing but set a flag.
volatile std::sig_atomic_t terminationRequested = 0;

// A second signal before a frame took the first (a stuck loop) ends the
// process the default way, so Ctrl+C twice always works.
extern "C" void RequestTermination(int signal) {
    if (terminationRequested) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    terminationRequested = 1;
}

// SIGHUP does not exist on every platform. Without it the list ends in a comma, which an
// initializer allows.
constexpr int TERMINATION_SIGNALS[] = {SIGTERM, SIGINT,
#ifdef SIGHUP
                                       SIGHUP
#endif
};

// Logs what f throws and returns normally, so the caller goes on with the next behaviour or step.
// The name in `where` appears only for exceptions that carry no message of their own.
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

// Keeps the SDL type out of the header. The window stays null when headless, and the other methods
// test that to tell the two modes apart.
struct Application::Platform {
    SDL_Window* window = nullptr;
};

Application* Application::Current() { return current; }

Application::Application(AppOptions options) : options_(std::move(options)), platform_(std::make_unique<Platform>()) {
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
        platform_->window = SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                             options_.width, options_.height, flags);
        if (!platform_->window) {
            // Copied before the subsystem is shut down, since SDL keeps its error text in a buffer
            // that later calls may overwrite.
            std::string error = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
            throw std::runtime_error("cannot open the window: " + error);
        }
        // SDL turns text input on with the video subsystem; it stays off
        // until a text field takes the focus, or an input method would take
        // the keys of play.
        SDL_StopTextInput();
        // A constructor that throws gets no destructor call, so the window and the subsystems have
        // to be undone here.
        try {
            renderer_ = Renderer::ForWindow(platform_->window);
        } catch (...) {
            SDL_DestroyWindow(platform_->window);
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
            throw;
        }
    }
    // The renderer's size is in pixels, and on a high-density display it is larger than the window
    // size asked for.
    Vec2 size = renderer_->OutputSize();
    scene.SetScreenSize(static_cast<int>(size.x), static_cast<int>(size.y));
    scene.Layout();
    // After SDL, which installs handlers of its own that only a window's event loop would see.
    for (int signal : TERMINATION_SIGNALS) {
        void (*previous)(int) = std::signal(signal, RequestTermination);
        // Only handlers that were really replaced are kept, for the destructor to put back.
        if (previous != SIG_ERR) previousSignalHandlers_.emplace_back(signal, previous);
    }
    current = this;
}

// Takes things down in order of dependence: behaviours first, the level's before the persistent
// ones, then the nodes they may point at, then the renderer, and last the window it draws to.
Application::~Application() {
    for (const auto& [signal, handler] : previousSignalHandlers_) std::signal(signal, handler);
    // Reset one at a time from the back, so a behaviour goes before those added earlier; clearing
    // a vector promises no such order.
    for (auto it = levelBehaviours_.rbegin(); it != levelBehaviours_.rend(); ++it) it->reset();
    levelBehaviours_.clear();
    for (auto it = persistentBehaviours_.rbegin(); it != persistentBehaviours_.rend(); ++it) it->reset();
    persistentBehaviours_.clear();
    scene.root.DestroyChildren();
    scene.persistentRoot.DestroyChildren();
    scene.SweepDestroyed();
    renderer_.reset();
    if (platform_->window) {
        SDL_DestroyWindow(platform_->window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER);
    }
    if (current == this) current = nullptr;
}

// Falls back to 60 without a window, when SDL cannot tell the display, and when it reports 0 for
// an unknown rate.
int Application::DisplayRefreshRate() const {
    if (!platform_->window) return 60;
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(platform_->window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0) return 60;
    return mode.refresh_rate;
}

void Application::AllowLandscapeRotation(bool allow) {
    SDL_SetHint(SDL_HINT_ORIENTATIONS, allow ? "LandscapeLeft LandscapeRight" : "LandscapeLeft");
}

void Application::RegisterLevel(int number, LevelBuilder builder) { levels_[number] = std::move(builder); }

// Only notes the number. The switch comes at the end of the running Step, or at the start of Run,
// so the calling level stays alive until then; a second call in the same frame replaces the first.
// A number that is not registered throws here, at the caller.
void Application::LoadLevel(int number) {
    if (!levels_.contains(number))
        throw std::out_of_range("no level number " + std::to_string(number) + " is registered");
    requestedLevel_ = number;
}

// The pointer is queued and later only compared with the owned ones, so one that matches nothing
// is ignored.
void Application::Remove(Behaviour& b) { removals_.push_back(&b); }

template <class F>
void Application::EachBehaviour(F&& f) {
    // By index and up to the count at the start: behaviours added meanwhile
    // wait for the next frame.
    for (auto* list : {&persistentBehaviours_, &levelBehaviours_}) {
        std::size_t count = list->size();
        // The second bound covers a list that got shorter during a call, and the null test below
        // skips slots already reset. The list may also grow: its pointers move then, but the
        // behaviours themselves do not.
        for (std::size_t i = 0; i < count && i < list->size(); ++i)
            if (Behaviour* b = (*list)[i].get()) f(*b);
    }
}

void Application::NotifyFocus(bool focused) {
    // Key and touch releases may go to another window once the focus is lost, so input lets go of
    // everything before the handlers hear of it.
    if (!focused) input.ReleaseAll();
    EachBehaviour([&](Behaviour& b) { Guard("OnFocus", [&] { b.OnFocus(focused); }); });
    Guard("focus", [&] { onFocus.Invoke(focused); });
}

void Application::NotifyPause(bool paused) {
    // Minimizing and going to the background can both report the same pause; handlers hear each
    // change once.
    if (paused_ == paused) return;
    paused_ = paused;
    EachBehaviour([&](Behaviour& b) { Guard("OnPause", [&] { b.OnPause(paused); }); });
    Guard("pause", [&] { onPause.Invoke(paused); });
}

// Reached from a quit event, a termination signal and the end of Run. The request flag is set
// every time, but the handlers run just once.
void Application::NotifyQuit() {
    quitRequested_ = true;
    if (quitNotified_) return;
    quitNotified_ = true;
    EachBehaviour([&](Behaviour& b) { Guard("OnQuit", [&] { b.OnQuit(); }); });
    Guard("quit", [&] { onQuit.Invoke(); });
}

void Application::Resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (platform_->window) {
        SDL_SetWindowSize(platform_->window, width, height);
        // Read back because the renderer counts pixels: a window of 800x600 points at double
        // density gives 1600x1200, and these are the numbers the scene and onResize get.
        Vec2 size = renderer_->OutputSize();
        width = static_cast<int>(size.x);
        height = static_cast<int>(size.y);
    } else {
        // Without a window there is nothing to resize, so a new offscreen target takes the place
        // of the old one.
        renderer_ = Renderer::Offscreen(width, height);
    }
    scene.SetScreenSize(width, height);
    scene.Layout();
    Guard("resize", [&] { onResize.Invoke(width, height); });
}

// Maps SDL's arbitrary finger ids to small ones starting at 1, since 0 is the mouse. The lowest
// free number is taken: with 1 and 2 down, lifting 1 gives the next finger 1 again. An unknown
// finger yields -1 unless `allocate` is set.
int Application::FingerFor(std::int64_t id, bool allocate) {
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
    if (platform_->window) {
        int w = 0, h = 0;
        SDL_GetWindowSize(platform_->window, &w, &h);
        if (w > 0 && h > 0) {
            sx = screen.x / w;
            sy = screen.y / h;
        }
    }
    // For a window of 800x600 points and a screen of 1600x1200 pixels, the point (100, 50) becomes
    // (200, 1100). Headless, the scale is 1 and only y is turned over.
    return {x * sx, screen.y - y * sy};
}

// Headless time is the sum of the steps, so driven runs get the same event times at any speed.
// With a window it is the SDL clock that EventSeconds counts on.
double Application::EventClock() const {
    if (options_.headless) return time_;
    return static_cast<double>(SDL_GetTicks64()) / 1000.0;
}

void Application::PushEvent(InputEvent event) {
    // A negative time stands for now.
    if (event.time < 0) event.time = EventClock();
    pending_.push_back(event);
}

// Pointer and key presses go to the input state first and then to the interface events. Positions
// are turned into screen pixels for the former and canvas units for the latter.
void Application::HandleEvent(const InputEvent& e) {
    using T = InputEventType;
    switch (e.type) {
        case T::Quit: NotifyQuit(); break;
        case T::EnterBackground: NotifyPause(true); break;
        case T::EnterForeground: NotifyPause(false); break;
        case T::FocusGained: NotifyFocus(true); break;
        case T::FocusLost: NotifyFocus(false); break;
        case T::Minimized: NotifyPause(true); break;
        case T::Restored: NotifyPause(false); break;
        case T::Resized: {
            Vec2 size = renderer_->OutputSize();
            scene.SetScreenSize(static_cast<int>(size.x), static_cast<int>(size.y));
            Guard("resize", [&] { onResize.Invoke(static_cast<int>(size.x), static_cast<int>(size.y)); });
            break;
        }
        case T::MouseDown:
        case T::MouseUp:
        case T::MouseMove: {
            Vec2 p = ScreenPoint(e.position.x, e.position.y);
            Vec2 c = scene.ScreenToCanvas(p);
            if (e.type == T::MouseDown) {
                mouseDown_ = true;
                input.TouchDown(0, p, e.time);
                events.PointerDown(0, c);
            } else if (e.type == T::MouseUp) {
                // A release without a press seen here is dropped, so neither side gets an end
                // without a start.
                if (!mouseDown_) break;
                mouseDown_ = false;
                input.TouchUp(0, p, false, e.time);
                events.PointerUp(0, c);
            } else {
                // The position is followed even with no button held, since wheel events are placed
                // by it.
                input.MouseMove(p);
                if (mouseDown_) {
                    input.TouchMove(0, p, e.time);
                    events.PointerMove(0, c);
                }
            }
            break;
        }
        case T::FingerDown:
        case T::FingerUp:
        case T::FingerMove: {
            Vec2 screen = scene.ScreenSize();
            // Fractions with y down become pixels with y up: (0.25, 0.25) on 1600x1200 is (400,
            // 900).
            Vec2 p{e.position.x * screen.x, (1 - e.position.y) * screen.y};
            Vec2 c = scene.ScreenToCanvas(p);
            int id = FingerFor(e.fingerId, e.type == T::FingerDown);
            // Moves and releases of a finger whose press was never seen end here, as only a press
            // allocates an id.
            if (id < 0) break;
            if (e.type == T::FingerDown) {
                input.TouchDown(id, p, e.time);
                events.PointerDown(id, c);
            } else if (e.type == T::FingerUp) {
                input.TouchUp(id, p, false, e.time);
                events.PointerUp(id, c);
                // The number is given back after the release has been delivered, so a new finger
                // cannot take it too early.
                std::erase_if(fingers_, [&](auto& f) { return f.first == e.fingerId; });
            } else {
                input.TouchMove(id, p, e.time);
                events.PointerMove(id, c);
            }
            break;
        }
        case T::Wheel:
            input.Wheel(e.wheel);
            events.Wheel(scene.ScreenToCanvas(input.MousePosition()), e.wheel);
            break;
        case T::KeyDown:
        case T::KeyUp: {
            if (e.type == T::KeyUp) {
                input.KeyUp(e.key, e.time);
                break;
            }
            // Repeats do not count as new presses in the input state, but they still go to the
            // interface below, where a held key can repeat in a text field.
            if (!e.repeat) input.KeyDown(e.key, e.time);
            // Read before the key is delivered, because the key itself may end the typing; an
            // Escape that leaves a field must not also go back.
            bool typing = events.Focused() != nullptr;
            events.KeyDown(e.key, e.command);
            // HideOpen is asked last because it acts: it runs only for a fresh back key outside a
            // text field, and when it returns true the key is used up.
            if (!typing && !e.repeat && (e.key == KeyCode::Escape || e.key == KeyCode::Back) && !Dropdown::HideOpen())
                Guard("back", [&] { onBack.Invoke(); });
            break;
        }
        case T::Text: events.TextInput(e.Text()); break;
        case T::TextEditing: events.TextEditing(e.Text(), e.cursor); break;
    }
}

void Application::ApplyEvents() {
    while (!pending_.empty()) {
        const InputEvent& e = pending_.front();
        // A change that would hide an earlier one of this frame waits for the
        // next frame, and everything after it too, so each frame sees every
        // press and release.
        bool wait = false;
        switch (e.type) {
            case InputEventType::MouseDown:
            case InputEventType::MouseUp: wait = input.WouldHideTouch(0); break;
            case InputEventType::FingerDown:
            case InputEventType::FingerUp: {
                // Looks the finger up without giving it a number: one not yet known has no earlier
                // change to hide, and waiting must not use up an id.
                int id = FingerFor(e.fingerId, false);
                wait = id >= 0 && input.WouldHideTouch(id);
                break;
            }
            case InputEventType::KeyDown:
            case InputEventType::KeyUp:
                wait = !e.repeat && input.WouldHideKey(e.key, e.type == InputEventType::KeyDown);
                break;
            default: break;
        }
        if (wait) break;
        // `e` refers to the front of the queue and dies with the pop. Popping before handling also
        // keeps the queue consistent if a handler pushes an event.
        InputEvent copy = e;
        pending_.pop_front();
        HandleEvent(copy);
    }
}

void Application::RunBehaviours(float dt) {
    EachBehaviour([&](Behaviour& b) {
        if (!b.enabled || b.started_) return;
        // Marked before the call, so a Start that throws is not tried again in each frame. A
        // disabled behaviour is left unmarked and starts once it is enabled.
        b.started_ = true;
        Guard("Start", [&] { b.Start(); });
    });
    EachBehaviour([&](Behaviour& b) {
        // The starts of this frame come before its updates. A behaviour added by one of those
        // starts is in the list by now but not started, so its first update waits for the next
        // frame.
        if (b.enabled && b.started_) Guard("Update", [&] { b.Update(dt); });
    });
    Guard("update", [&] { onUpdate.Invoke(dt); });
}

void Application::SwitchLevel() {
    int next = requestedLevel_;
    // Cleared first, so a LoadLevel called by the new level's builder survives as a request for a
    // later switch.
    requestedLevel_ = -1;
    for (auto it = levelBehaviours_.rbegin(); it != levelBehaviours_.rend(); ++it)
        Guard("level end", [&] { it->reset(); });
    levelBehaviours_.clear();
    // The interface events let go of the old level's nodes before those are destroyed. Behaviours
    // went even earlier, while their nodes still existed; the persistent root and its behaviours
    // are not touched.
    events.Reset();
    scene.root.DestroyChildren();
    scene.SweepDestroyed();
    int old = level_;
    level_ = next;
    // The first level has no predecessor, and level_ is negative then.
    if (old >= 0) Guard("level unloaded", [&] { onLevelUnloaded.Invoke(old); });
    Guard("level start", [&] { levels_.at(next)(*this); });
    Guard("level loaded", [&] { onLevelLoaded.Invoke(next); });
    scene.Layout();
}

// The order is part of the contract: events before behaviours, behaviours before the scene's
// update, and destruction, level switch and drawing after all of them. A negative dt is treated as
// 0, so time_ never runs backwards.
void Application::Step(float dt) {
    if (terminationRequested) {
        terminationRequested = 0;
        NotifyQuit();
    }
    if (dt < 0) dt = 0;
    // Must come before ApplyEvents, which fills the input state of the new frame.
    input.BeginFrame();
    frameEventClock_ = EventClock();
    ApplyEvents();
    if (!droppedFiles_.empty()) {
        std::vector<std::string> dropped;
        // Swapped out first, so a file dropped during a handler waits for the next frame and does
        // not disturb this loop.
        dropped.swap(droppedFiles_);
        for (const std::string& path : dropped) Guard("file drop", [&] { onFileDropped.Invoke(path); });
    }
    deltaTime_ = dt;
    time_ += dt;
    ++frameCount_;
    RunBehaviours(dt);
    scene.Update(dt);
    if (!removals_.empty()) {
        // By now no behaviour's update is running, so one that removed itself can be destroyed.
        for (Behaviour* r : removals_)
            for (auto* list : {&levelBehaviours_, &persistentBehaviours_})
                std::erase_if(*list, [&](const std::unique_ptr<Behaviour>& b) { return b.get() == r; });
        removals_.clear();
    }
    events.DropHiddenFocus();
    if (PendingDestroyCount() > 0) {
        // The interface events forget destroyed nodes before the sweep frees them; the other order
        // would leave pointers to freed nodes.
        events.ForgetDestroyed();
        scene.SweepDestroyed();
    }
    if (requestedLevel_ >= 0) SwitchLevel();
    // Follows the level switch, so a field that went with the old level no longer keeps text input
    // on.
    SyncTextInput();
    Draw();
}

void Application::SyncTextInput() {
    bool wanted = events.WantsTextInput();
    Rect area = wanted ? events.TextInputArea() : Rect{};
    // SDL is called only when the wish or the field's place has changed, not in each frame. The
    // new state is recorded even without a window.
    if (wanted == textInputActive_ && area == textInputArea_) return;
    textInputActive_ = wanted;
    textInputArea_ = area;
    if (!platform_->window) return;
    if (!wanted) {
        SDL_StopTextInput();
        return;
    }
    // The candidate window goes below the field: window points, y down.
    Vec2 lo = scene.CanvasToScreen(area.Min()), hi = scene.CanvasToScreen(area.Max());
    Vec2 screen = scene.ScreenSize();
    int w = 0, h = 0;
    SDL_GetWindowSize(platform_->window, &w, &h);
    float sx = screen.x > 0 ? w / screen.x : 1, sy = screen.y > 0 ? h / screen.y : 1;
    // The reverse of ScreenPoint, with the top edge taken from hi because y turns over. On a
    // 1600x1200 screen in an 800x600 window, a field from (200, 900) to (600, 1000) becomes x 100,
    // y 100, width 200, height 50. A side is at least 1.
    SDL_Rect rect{static_cast<int>(lo.x * sx), static_cast<int>((screen.y - hi.y) * sy),
                  std::max(1, static_cast<int>((hi.x - lo.x) * sx)), std::max(1, static_cast<int>((hi.y - lo.y) * sy))};
    SDL_SetTextInputRect(&rect);
    // When the field merely moves, input is already active and only the rectangle changes.
    if (!SDL_IsTextInputActive()) SDL_StartTextInput();
}

void Application::BuildFrame() {
    // Positions may have changed since the last layout, and the draw list has to be built from the
    // new ones.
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

// Works headless too, where Draw itself produces no pixels.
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
    // With no level loaded or asked for, the first entry of levels_ is used.
    if (level_ < 0 && requestedLevel_ < 0 && !levels_.empty()) requestedLevel_ = levels_.begin()->first;
    if (requestedLevel_ >= 0) SwitchLevel();
    Uint64 frequency = SDL_GetPerformanceFrequency();
    // Taken after the first level is built, so its loading time does not count in the first frame.
    Uint64 last = SDL_GetPerformanceCounter();
    while (!quitRequested_) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_DROPFILE) {
                // A path is longer than an event's text; SDL hands over its copy.
                if (e.drop.file != nullptr) {
                    DropFile(e.drop.file);
                    SDL_free(e.drop.file);
                }
                continue;
            }
            std::optional<InputEvent> event = FromSdl(e, SDL_GetTicks64());
            if (!event) continue;
            // Headless, the frames are the only clock.
            if (options_.headless) event->time = EventClock();
            pending_.push_back(*event);
        }
        Uint64 now = SDL_GetPerformanceCounter();
        // A long stall (a dragged window, a breakpoint) counts as a quarter second at most.
        float dt = std::min(0.25f, static_cast<float>(now - last) / frequency);
        last = now;
        Step(dt);
        if (targetFrameRate > 0) {
            double frame = 1.0 / targetFrameRate;
            // Counts the work since `now`. At a target of 60 a frame has 16.67 ms; if 5 are spent,
            // the remaining 11.67 are cut to a delay of 11.
            double spent = static_cast<double>(SDL_GetPerformanceCounter() - now) / frequency;
            if (spent < frame) SDL_Delay(static_cast<Uint32>((frame - spent) * 1000));
        }
    }
    // Quit() only asks the loop to end (the menu's Quit button calls it).
    NotifyQuit();
}

}  // namespace Lumavell::Engine
