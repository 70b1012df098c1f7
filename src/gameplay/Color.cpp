/*
 * Turns colour texts and hues into float RGBA colours. ParseHtmlColor takes the hex path when the
 * text starts with '#' and otherwise looks the lower-cased text up in a fixed name table; whatever
 * fits neither gives nothing. ColorFromHue walks the six edges of the colour wheel.
 */
#include "gameplay/Color.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

namespace Lumavell::Levels::Gameplay {

namespace {

// Gives -1 for a character that is no hex digit, which the parser takes as a reason to reject the
// whole text.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct NamedColor {
    std::string_view name;
    Color color;
};

// Names must be written in lower case here, because the lookup lowers only the text it is given.
constexpr std::array NAMED_COLORS = {
    NamedColor{"red", {1, 0, 0, 1}},
    NamedColor{"cyan", {0, 1, 1, 1}},
    NamedColor{"blue", {0, 0, 1, 1}},
    NamedColor{"darkblue", {0, 0, 160 / 255.f, 1}},
    NamedColor{"lightblue", {173 / 255.f, 216 / 255.f, 230 / 255.f, 1}},
    NamedColor{"purple", {128 / 255.f, 0, 128 / 255.f, 1}},
    NamedColor{"yellow", {1, 1, 0, 1}},
    NamedColor{"lime", {0, 1, 0, 1}},
    NamedColor{"fuchsia", {1, 0, 1, 1}},
    NamedColor{"magenta", {1, 0, 1, 1}},
    NamedColor{"white", {1, 1, 1, 1}},
    NamedColor{"silver", {192 / 255.f, 192 / 255.f, 192 / 255.f, 1}},
    NamedColor{"grey", {128 / 255.f, 128 / 255.f, 128 / 255.f, 1}},
    NamedColor{"gray", {128 / 255.f, 128 / 255.f, 128 / 255.f, 1}},
    NamedColor{"black", {0, 0, 0, 1}},
    NamedColor{"orange", {1, 165 / 255.f, 0, 1}},
    NamedColor{"brown", {165 / 255.f, 42 / 255.f, 42 / 255.f, 1}},
    NamedColor{"maroon", {128 / 255.f, 0, 0, 1}},
    NamedColor{"green", {0, 128 / 255.f, 0, 1}},
    NamedColor{"olive", {128 / 255.f, 128 / 255.f, 0, 1}},
    NamedColor{"navy", {0, 0, 128 / 255.f, 1}},
    NamedColor{"teal", {0, 128 / 255.f, 128 / 255.f, 1}},
    NamedColor{"aqua", {0, 1, 1, 1}},
};

}  // namespace

std::optional<Color> ParseHtmlColor(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text[0] == '#') {
        const std::string_view hex = text.substr(1);
        int digits[8];
        // Must come before the loop: digits holds eight entries, and a longer text would write
        // past them.
        if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8) return std::nullopt;
        for (std::size_t i = 0; i < hex.size(); ++i) {
            digits[i] = HexDigit(hex[i]);
            if (digits[i] < 0) return std::nullopt;
        }
        // Alpha starts at 1, so the forms with three or six digits come out opaque.
        float channels[4] = {0, 0, 0, 1};
        if (hex.size() <= 4) {
            // Times 17 doubles the digit: f gives 15 * 17 = 255 and 8 gives 136, the same as 88 in
            // the long form.
            for (std::size_t i = 0; i < hex.size(); ++i) channels[i] = static_cast<float>(digits[i] * 17) / 255.f;
        } else {
            for (std::size_t i = 0; i < hex.size() / 2; ++i) {
                channels[i] = static_cast<float>(digits[2 * i] * 16 + digits[2 * i + 1]) / 255.f;
            }
        }
        return Color{channels[0], channels[1], channels[2], channels[3]};
    }
    std::string lower(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const NamedColor& named : NAMED_COLORS) {
        if (named.name == lower) return named.color;
    }
    return std::nullopt;
}

Color ColorFromHue(float hue) {
    const float h = std::clamp(hue, 0.0f, 1.0f) * 6.0f;
    // Hue 1 gives h = 6, which would be a seventh sector; held at 5 it leaves f = 1 and yields
    // red, the same as hue 0. Hue 0.25 gives h = 1.5, sector 1, f = 0.5 and so {0.5, 1, 0}.
    const int sector = std::min(static_cast<int>(h), 5);
    const float f = h - static_cast<float>(sector);
    switch (sector) {
        case 0: return {1, f, 0, 1};
        case 1: return {1 - f, 1, 0, 1};
        case 2: return {0, 1, f, 1};
        case 3: return {0, 1 - f, 1, 1};
        case 4: return {f, 0, 1, 1};
        default: return {1, 0, 1 - f, 1};
    }
}

}  // namespace Lumavell::Levels::Gameplay
