#pragma once
// One thing the window or the player did, in the engine's own terms. The
// application turns the platform's events into these as it reads them, queues
// them and applies them at the start of the next frame; the headless driver and
// tests push their own. Each carries the moment it happened, so a game can
// judge a touch by when it came rather than by the frame that saw it.

#include <array>
#include <cstdint>
#include <string_view>

#include "engine/KeyCode.h"
#include "engine/Math.h"

namespace Lumavell::Engine {

enum class InputEventType : std::uint8_t {
    Quit,
    EnterBackground,  // a phone is about to leave the application
    EnterForeground,
    FocusGained,
    FocusLost,
    Minimized,
    Restored,
    Resized,  // the new size is read from the window
    // The left mouse button (other buttons and mouse events made from
    // touches are not reported); position in window points, y down.
    MouseDown,
    MouseUp,
    MouseMove,
    // A touch-screen finger; position as a fraction of the window, y down.
    FingerDown,
    FingerUp,
    FingerMove,
    Wheel,  // wheel in notches, y up, already turned round for a flipped wheel
    KeyDown,
    KeyUp,
    Text,         // typed text (UTF-8)
    TextEditing,  // an input method's composition (UTF-8, empty when it ends) and its cursor
};

struct InputEvent {
    // Typed and composed text come in pieces of at most this many bytes.
    static constexpr std::size_t MAX_TEXT_BYTES = 31;

    InputEventType type = InputEventType::Quit;
    // When it happened, in seconds on the application's event clock
    // (Application::EventClock). A negative time is stamped with the clock
    // when the event is pushed.
    double time = -1;
    Vec2 position;
    Vec2 wheel;
    std::int64_t fingerId = 0;
    KeyCode key = KeyCode::None;
    bool repeat = false;   // a key's auto-repeat
    bool command = false;  // Control (or Command) was held with the key
    int cursor = 0;        // in a composition, in code points
    std::array<char, MAX_TEXT_BYTES + 1> text{};

    std::string_view Text() const { return {text.data(), TextLength()}; }
    // Keeps at most MAX_TEXT_BYTES of `utf8` (the caller cuts between code points).
    void SetText(std::string_view utf8) {
        const std::size_t n = utf8.size() < MAX_TEXT_BYTES ? utf8.size() : MAX_TEXT_BYTES;
        for (std::size_t i = 0; i < n; ++i) text[i] = utf8[i];
        text[n] = 0;
    }

private:
    std::size_t TextLength() const {
        std::size_t n = 0;
        while (n < MAX_TEXT_BYTES && text[n] != 0) ++n;
        return n;
    }
};

}  // namespace Lumavell::Engine
