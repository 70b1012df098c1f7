/*
 * Translates between key names and key codes with one table that serves both directions. The table
 * is built on the first lookup and does not change afterwards, and both functions search it from
 * the front. Names with a regular pattern (letters, digits, keypad digits, function keys) are
 * added by loops that count through the enum, so they depend on the order of its values.
 */
#include "engine/KeyCode.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace Lumavell::Engine {

namespace {

// Owns its name, because the names made in the loops have no literal behind them.
struct Entry {
    std::string name;
    KeyCode key;
};

// A local static is initialised once, even when several threads make the first call together.
const std::vector<Entry>& Table() {
    static const std::vector<Entry> table = [] {
        std::vector<Entry> t = {
            {"Backspace", KeyCode::Backspace},
            {"Tab", KeyCode::Tab},
            {"Return", KeyCode::Return},
            {"Escape", KeyCode::Escape},
            {"Space", KeyCode::Space},
            {"Delete", KeyCode::Delete},
            {"Quote", KeyCode::Quote},
            {"Comma", KeyCode::Comma},
            {"Minus", KeyCode::Minus},
            {"Period", KeyCode::Period},
            {"Slash", KeyCode::Slash},
            {"Semicolon", KeyCode::Semicolon},
            {"Equals", KeyCode::Equals},
            {"LeftBracket", KeyCode::LeftBracket},
            {"Backslash", KeyCode::Backslash},
            {"RightBracket", KeyCode::RightBracket},
            {"BackQuote", KeyCode::BackQuote},
            {"Insert", KeyCode::Insert},
            {"Home", KeyCode::Home},
            {"PageUp", KeyCode::PageUp},
            {"End", KeyCode::End},
            {"PageDown", KeyCode::PageDown},
            {"RightArrow", KeyCode::RightArrow},
            {"LeftArrow", KeyCode::LeftArrow},
            {"DownArrow", KeyCode::DownArrow},
            {"UpArrow", KeyCode::UpArrow},
            {"KeypadDivide", KeyCode::KeypadDivide},
            {"KeypadMultiply", KeyCode::KeypadMultiply},
            {"KeypadMinus", KeyCode::KeypadMinus},
            {"KeypadPlus", KeyCode::KeypadPlus},
            {"KeypadEnter", KeyCode::KeypadEnter},
            {"KeypadPeriod", KeyCode::KeypadPeriod},
            {"LeftControl", KeyCode::LeftControl},
            {"LeftShift", KeyCode::LeftShift},
            {"LeftAlt", KeyCode::LeftAlt},
            {"LeftCommand", KeyCode::LeftCommand},
            {"RightControl", KeyCode::RightControl},
            {"RightShift", KeyCode::RightShift},
            {"RightAlt", KeyCode::RightAlt},
            {"RightCommand", KeyCode::RightCommand},
            {"Back", KeyCode::Back},
        };
        // The name is upper case but the code is the lower-case character: i = 0 pairs "A" with
        // 'a'.
        for (int i = 0; i < 26; ++i)
            t.push_back({std::string(1, static_cast<char>('A' + i)), static_cast<KeyCode>('a' + i)});
        for (int i = 0; i < 10; ++i) {
            t.push_back({"Alpha" + std::to_string(i), static_cast<KeyCode>('0' + i)});
            // Keypad0 comes after Keypad9 in the enum, so it needs its own case. For the others, i
            // = 3 gives Keypad1 + 2, which is Keypad3.
            KeyCode pad = i == 0 ? KeyCode::Keypad0 : static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad1) + i - 1);
            t.push_back({"Keypad" + std::to_string(i), pad});
        }
        for (int i = 0; i < 12; ++i)
            t.push_back({"F" + std::to_string(i + 1), static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + i)});
        return t;
    }();
    return table;
}

}  // namespace

// The name must match exactly, so "a" finds nothing while "A" does.
std::optional<KeyCode> KeyCodeFromName(std::string_view name) {
    for (auto& e : Table())
        if (e.name == name) return e.key;
    return std::nullopt;
}

std::string_view KeyCodeName(KeyCode key) {
    // Iterates by reference, since the returned view points into the entry's string. A copy would
    // be gone on return; the table's own string lasts until the program exits.
    for (auto& e : Table())
        if (e.key == key) return e.name;
    return {};
}

}  // namespace Lumavell::Engine
