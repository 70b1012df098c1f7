// Marked-up text from outside (translations, names, comments): parsing and
// laying it out must never fail or read out of bounds, and escaped text must
// show exactly as given.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/Markup.h"
#include "engine/TextLayout.h"

using namespace Lumavell::Engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    ParsedText parsed = ParseMarkup(input, {});
    for (const StyledChar& c : parsed.chars)
        if (c.style < 0 || static_cast<std::size_t>(c.style) >= parsed.styles.size()) __builtin_trap();

    // What the player reads of escaped text is the text itself (invalid UTF-8 as U+FFFD).
    std::string expected;
    for (char32_t c : DecodeUtf8(input)) AppendUtf8(expected, c);
    if (StripMarkup(EscapeMarkup(input)) != expected) __builtin_trap();

    if (size <= 512) {
        Text t;
        t.text = std::string(input);
        t.fontSize = 8 + static_cast<float>(size % 24);
        TextLayout layout;
        BuildTextLayout(t, {0, 0, static_cast<float>(size % 300), 100}, 1, layout);
        if (layout.lineCount < 1) __builtin_trap();
    }
    return 0;
}
