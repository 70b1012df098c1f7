#pragma once
// Keyboard keys. The values are SDL's key codes (layout-dependent symbols);
// the names are the ones settings use to map keys to lanes ("A".."Z",
// "Alpha0".."Alpha9", "Keypad0".."Keypad9", "Space", "Return", "Escape",
// "LeftArrow", "F1", "Comma", ...), matched case-sensitively.

#include <cstdint>
#include <optional>
#include <string_view>

namespace Lumavell::Engine {

namespace KeyValues {
constexpr std::int32_t Scan(std::int32_t scancode) { return (1 << 30) | scancode; }
}  // namespace KeyValues

enum class KeyCode : std::int32_t {
    None = 0,
    Backspace = 8, Tab = 9, Return = 13, Escape = 27, Space = 32, Delete = 127,
    Quote = '\'', Comma = ',', Minus = '-', Period = '.', Slash = '/', Semicolon = ';', Equals = '=',
    LeftBracket = '[', Backslash = '\\', RightBracket = ']', BackQuote = '`',
    Alpha0 = '0', Alpha1, Alpha2, Alpha3, Alpha4, Alpha5, Alpha6, Alpha7, Alpha8, Alpha9,
    A = 'a', B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    F1 = KeyValues::Scan(58), F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Insert = KeyValues::Scan(73), Home, PageUp,
    End = KeyValues::Scan(77), PageDown, RightArrow, LeftArrow, DownArrow, UpArrow,
    KeypadDivide = KeyValues::Scan(84), KeypadMultiply, KeypadMinus, KeypadPlus, KeypadEnter,
    Keypad1, Keypad2, Keypad3, Keypad4, Keypad5, Keypad6, Keypad7, Keypad8, Keypad9, Keypad0, KeypadPeriod,
    LeftControl = KeyValues::Scan(224), LeftShift, LeftAlt, LeftCommand,
    RightControl, RightShift, RightAlt, RightCommand,
    // The Android back key.
    Back = KeyValues::Scan(270),
};

std::optional<KeyCode> KeyCodeFromName(std::string_view name);
// The name of a key, or an empty view for keys without one.
std::string_view KeyCodeName(KeyCode key);

}  // namespace Lumavell::Engine
