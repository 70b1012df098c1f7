#pragma once
// The inline markup of texts: <b>..</b>, <size=N>..</size>,
// <color=#rrggbb>..</color> (also #rrggbbaa and a few names), and the entities
// &lt; &gt; &amp;. Anything else, including a malformed or unmatched tag, is
// shown as written.

#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "toolkit/Utf8.h"

namespace Lumavell::Engine {

// The largest size a <size=N> tag gives; larger values are cut to it.
inline constexpr float MAX_MARKUP_SIZE = 200;

struct TextStyle {
    bool bold = false;
    float size = 24;
    bool hasColor = false;  // a colour tag overrides the text's own colour
    Color color;
};

struct StyledChar {
    char32_t codePoint;
    int style;  // index into ParsedText::styles
};

struct ParsedText {
    std::vector<TextStyle> styles;
    std::vector<StyledChar> chars;
};

using Systemf::AppendUtf8;
using Systemf::DecodeUtf8;
std::size_t CodePointCount(std::string_view text);

// With `rich` off the text is taken literally.
ParsedText ParseMarkup(std::string_view text, const TextStyle& base, bool rich = true);
// The same into `out`, whose storage is reused: once warm it allocates nothing.
void ParseMarkup(std::string_view text, const TextStyle& base, bool rich, ParsedText& out);

// Makes text from outside (names, comments, search results) show literally
// inside marked-up text: '<', '>' and '&' become entities.
std::string EscapeMarkup(std::string_view text);

// The text without its tags, entities decoded (what the player reads).
std::string StripMarkup(std::string_view text);

// "#rrggbb", "#rrggbbaa" or a name (white, black, red, green, blue, yellow,
// grey, orange, cyan, magenta); false when it is none of these.
bool ParseHtmlColor(std::string_view text, Color& out);

}  // namespace Lumavell::Engine
