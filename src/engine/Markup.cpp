/*
 * Turns marked-up UTF-8 into a list of code points, each with an index into a list of styles.
 * ParseMarkup walks the text once and asks MatchTag or MatchEntity at each '<' or '&'; when they
 * return 0, the character is kept as written. MatchTag maintains a stack of open styles whose
 * bottom entry is the base style. StripMarkup runs the same parser and drops the styles, while
 * EscapeMarkup prepares text so that the parser gives it back unchanged.
 */
#include "engine/Markup.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace Lumavell::Engine {

std::size_t CodePointCount(std::string_view text) { return DecodeUtf8(text).size(); }

bool ParseHtmlColor(std::string_view t, Color& out) {
    struct Named {
        std::string_view name;
        std::uint32_t rgb;
    };
    static constexpr Named names[] = {
        {"white", 0xFFFFFF},  {"black", 0x000000}, {"red", 0xFF0000},    {"green", 0x00FF00}, {"blue", 0x0000FF},
        {"yellow", 0xFFFF00}, {"grey", 0x808080},  {"orange", 0xFFA500}, {"cyan", 0x00FFFF},  {"magenta", 0xFF00FF}};
    for (auto& n : names)
        if (t == n.name) {
            out = Color::Hex(n.rgb);
            return true;
        }
    if (t.size() != 7 && t.size() != 9) return false;
    if (t[0] != '#') return false;
    std::uint32_t v = 0;
    // Parsing must consume every digit, so "#12g456" is refused. On failure `out` is left
    // untouched.
    auto [end, ec] = std::from_chars(t.data() + 1, t.data() + t.size(), v, 16);
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    if (t.size() == 7) {
        out = Color::Hex(v);
    } else {
        // The alpha is the lowest byte: "#ff000080" gives the colour 0xff0000 and alpha 128 / 255,
        // about 0.5.
        out = Color::Hex(v >> 8);
        out.a = (v & 255) / 255.0f;
    }
    return true;
}

namespace {

// Recognises a tag at `s` (which starts with '<'); returns its length or 0.
std::size_t MatchTag(std::u32string_view s, std::vector<TextStyle>& stack, std::vector<char>& kinds,
                     const TextStyle& current) {
    std::size_t close = s.find(U'>');
    if (close == std::u32string_view::npos || close > 40) return 0;
    std::string tag;
    for (std::size_t i = 1; i < close; ++i) {
        if (s[i] >= 0x80) return 0;
        tag += static_cast<char>(s[i]);
    }
    // Only the innermost open tag can be closed. In "<b><size=30>x</b>" the last tag is shown as
    // text, because 's' is on top. `stack` holds one entry more than `kinds`, so the base style is
    // never popped.
    auto pop = [&](char kind) -> std::size_t {
        if (kinds.empty() || kinds.back() != kind) return 0;
        kinds.pop_back();
        stack.pop_back();
        return close + 1;
    };
    if (tag == "/b") return pop('b');
    if (tag == "/size") return pop('s');
    if (tag == "/color") return pop('c');
    // A copy, so an inner tag inherits what the outer ones set. It also matters because `current`
    // refers to the top of `stack`, which push_back may move.
    TextStyle next = current;
    if (tag == "b") {
        next.bold = true;
        stack.push_back(next);
        kinds.push_back('b');
        return close + 1;
    }
    if (tag.starts_with("size=")) {
        std::string_view v = std::string_view(tag).substr(5);
        if (v.ends_with("px")) v.remove_suffix(2);
        float size = 0;
        auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), size);
        // Written as !(size > 0) so that NaN, which the number parser accepts, is refused along
        // with zero and negatives.
        if (ec != std::errc() || end != v.data() + v.size() || !(size > 0)) return 0;
        // Text from outside may ask for any size; beyond this a glyph is a picture.
        next.size = std::min(size, MAX_MARKUP_SIZE);
        stack.push_back(next);
        kinds.push_back('s');
        return close + 1;
    }
    if (tag.starts_with("color=")) {
        std::string_view v = std::string_view(tag).substr(6);
        // The length test keeps a single quote character from being taken as both ends.
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        Color c;
        if (!ParseHtmlColor(v, c)) return 0;
        next.hasColor = true;
        next.color = c;
        stack.push_back(next);
        kinds.push_back('c');
        return close + 1;
    }
    return 0;
}

// Recognises an entity at `s` (which starts with '&'); returns its length or 0.
std::size_t MatchEntity(std::u32string_view s, char32_t& out) {
    // The comma stores the character first and then returns the length of the entity.
    if (s.starts_with(U"&lt;")) return out = U'<', 4;
    if (s.starts_with(U"&gt;")) return out = U'>', 4;
    if (s.starts_with(U"&amp;")) return out = U'&', 5;
    return 0;
}

}  // namespace

ParsedText ParseMarkup(std::string_view text, const TextStyle& base, bool rich) {
    ParsedText parsed;
    ParseMarkup(text, base, rich, parsed);
    return parsed;
}

void ParseMarkup(std::string_view text, const TextStyle& base, bool rich, ParsedText& parsed) {
    // Kept between calls: a text laid out again (a recycled list row) reuses them.
    thread_local std::vector<TextStyle> stack;
    thread_local std::vector<char> kinds;
    parsed.styles.clear();
    parsed.chars.clear();
    // Style 0 is the base, present even when the text is empty.
    parsed.styles.push_back(base);
    std::size_t at = 0;
    if (!rich) {
        while (at < text.size()) parsed.chars.push_back({Systemf::DecodeUtf8At(text, at), 0});
        return;
    }
    // Code points for the tag and entity matchers, which look ahead.
    thread_local std::u32string cps;
    cps.clear();
    while (at < text.size()) cps.push_back(Systemf::DecodeUtf8At(text, at));
    // An earlier text may have left tags open, so both stacks start afresh.
    stack.assign(1, base);
    kinds.clear();
    int currentIndex = 0;
    std::u32string_view view(cps);
    for (std::size_t i = 0; i < view.size();) {
        char32_t c = view[i];
        if (c == U'<') {
            if (std::size_t n = MatchTag(view.substr(i), stack, kinds, stack.back())) {
                // Closing tags add a style too: "a<b>b</b>c" yields base, bold, base, with the
                // characters at indexes 0, 1 and 2.
                parsed.styles.push_back(stack.back());
                currentIndex = static_cast<int>(parsed.styles.size()) - 1;
                i += n;
                continue;
            }
        } else if (c == U'&') {
            char32_t decoded;
            if (std::size_t n = MatchEntity(view.substr(i), decoded)) {
                // The decoded character is not examined again, so "&lt;b&gt;" shows as <b> and
                // opens no tag.
                parsed.chars.push_back({decoded, currentIndex});
                i += n;
                continue;
            }
        }
        parsed.chars.push_back({c, currentIndex});
        ++i;
    }
}

std::string EscapeMarkup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is enough, as the bytes of a multi-byte UTF-8 character are all 0x80 or
    // above. Escaping twice would show the entities themselves.
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

// The result can contain '<' and '&' from decoded entities, so it needs EscapeMarkup before it
// goes back into marked-up text.
std::string StripMarkup(std::string_view text) {
    ParsedText parsed = ParseMarkup(text, {});
    std::string out;
    for (auto& c : parsed.chars) AppendUtf8(out, c.codePoint);
    return out;
}

}  // namespace Lumavell::Engine
