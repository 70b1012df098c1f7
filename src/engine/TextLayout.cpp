/*
 * Breaks a Text into lines of glyphs and turns them into quads ready to draw. EnsureTextLayout
 * compares the inputs recorded in the layout and calls BuildTextLayout when one differs;
 * MeasureText runs the same build on a layout it throws away. The build places glyphs along a pen,
 * closes lines, cuts what does not fit, then aligns and emits the quads. Font metrics are in
 * pixels and are divided by the scale; positions are in canvas units with y pointing up.
 */
#include "engine/TextLayout.h"

#include <algorithm>
#include <cmath>

#include "engine/Fonts.h"
#include "engine/Markup.h"

namespace Lumavell::Engine {

// Each property that affects the layout must be both recorded by BuildTextLayout and compared
// here, or changing it would leave the old quads in place.
bool TextLayout::Matches(const Text& t, const Rect& a, float scale) const {
    return t.text == text && t.fontSize == fontSize && t.lineSpacing == lineSpacing && scale == pixelScale &&
           t.bold == bold && t.richText == richText && t.wrap == wrap && t.ellipsis == ellipsis &&
           t.alignment == alignment && a == area;
}

namespace {

struct Placed {
    char32_t cp;
    int style;
    FontFace face;
    int px;
    float x;        // pen position, canvas units, from the line start
    float advance;  // canvas units
};

// Consecutive ranges need not touch: the space a line was broken at belongs to neither line.
struct Line {
    std::size_t begin, end;  // range in the placed glyphs
    float width = 0, ascent = 0, height = 0;
};

}  // namespace

void BuildTextLayout(const Text& t, const Rect& area, float scale, TextLayout& out) {
    out.text = t.text;
    out.fontSize = t.fontSize;
    out.lineSpacing = t.lineSpacing;
    out.pixelScale = scale;
    out.bold = t.bold;
    out.richText = t.richText;
    out.wrap = t.wrap;
    out.ellipsis = t.ellipsis;
    out.alignment = t.alignment;
    out.area = area;
    out.quads.clear();
    // The negated test also catches NaN. out.pixelScale keeps the value as passed, so a repeated
    // call with the same zero or negative scale still matches.
    if (!(scale > 0)) scale = 1;

    TextStyle base;
    base.bold = t.bold;
    base.size = t.fontSize;
    // Scratch kept between layouts, so laying out a changed text (a recycled
    // list row) allocates nothing once the buffers have grown.
    thread_local ParsedText parsed;
    ParseMarkup(t.text, base, t.richText, parsed);
    out.styleHasColor.clear();
    out.styleColor.clear();
    for (auto& s : parsed.styles) {
        out.styleHasColor.push_back(s.hasColor);
        out.styleColor.push_back(s.color);
    }

    Fonts& fonts = Fonts::Shared();
    thread_local std::vector<Placed> glyphs;
    glyphs.clear();
    glyphs.reserve(parsed.chars.size());
    thread_local std::vector<Line> lines;
    lines.clear();
    Line line{0, 0};
    float pen = 0;
    std::size_t lastSpace = SIZE_MAX;
    // Infinity means the width test below never succeeds, so only newlines break the text.
    float maxWidth = t.wrap && area.width > 0 ? area.width : INFINITY;

    // The largest ascent and line height on the line win, so mixed sizes fit; lineSpacing
    // stretches the height but not the ascent.
    auto lineMetrics = [&](Line& l) {
        l.ascent = 0;
        l.height = 0;
        float lineHeight = 0;
        for (std::size_t i = l.begin; i < l.end; ++i) {
            FontMetrics m = fonts.Metrics(glyphs[i].face, glyphs[i].px);
            l.ascent = std::max(l.ascent, m.ascent / scale);
            lineHeight = std::max(lineHeight, m.lineHeight / scale);
        }
        if (l.begin == l.end) {  // an empty line still takes the base size's height
            FontMetrics m = fonts.Metrics(t.bold ? FontFace::Bold : FontFace::Regular,
                                          std::max(1, static_cast<int>(std::lround(t.fontSize * scale))));
            l.ascent = m.ascent / scale;
            lineHeight = m.lineHeight / scale;
        }
        l.height = lineHeight * t.lineSpacing;
    };
    // Closes the current line at `end` and opens one at `nextBegin`. lastSpace is forgotten
    // because a space on the closed line is no break point for the new one. The pen is left to the
    // caller.
    auto finishLine = [&](std::size_t end, std::size_t nextBegin) {
        line.end = end;
        line.width = 0;
        for (std::size_t i = line.begin; i < line.end; ++i)
            line.width = std::max(line.width, glyphs[i].x + glyphs[i].advance);
        lineMetrics(line);
        lines.push_back(line);
        line = Line{nextBegin, nextBegin};
        lastSpace = SIZE_MAX;
    };

    for (std::size_t ci = 0; ci < parsed.chars.size(); ++ci) {
        const StyledChar& c = parsed.chars[ci];
        // Dropped, so "\r\n" breaks the line once.
        if (c.codePoint == U'\r') continue;
        if (c.codePoint == U'\n') {
            finishLine(glyphs.size(), glyphs.size());
            pen = 0;
            continue;
        }
        const TextStyle& style = parsed.styles[c.style];
        char32_t cp = c.codePoint == U'\t' ? U' ' : c.codePoint;
        FontFace face = fonts.FaceFor(cp, style.bold);
        int px = std::max(1, static_cast<int>(std::lround(style.size * scale)));
        const Glyph& g = fonts.GetGlyph(face, px, cp);
        float kern = 0;
        // Kerning applies only to neighbours on the same line with the same face and pixel size.
        if (glyphs.size() > line.begin && glyphs.back().face == face && glyphs.back().px == px)
            kern = fonts.Kerning(face, px, glyphs.back().cp, cp) / scale;
        float advance = g.advance / scale;
        // A space never starts a new line and may hang over the edge. The first glyph of a line is
        // placed however wide it is, so each line takes at least one.
        if (pen + kern + advance > maxWidth && glyphs.size() > line.begin && cp != U' ') {
            if (lastSpace != SIZE_MAX && lastSpace > line.begin) {
                // Break at the last space: the words after it move to the next line.
                std::size_t next = lastSpace + 1;
                // Example with glyphs 10 wide and a maximum of 45: in "ab cd" the d would end at
                // 50, so the line closes before the space, c moves from 30 to 0, the pen drops
                // from 40 to 10 and d lands there. If the space was the last glyph, the shift is
                // the whole pen.
                float shift = next < glyphs.size() ? glyphs[next].x : pen;
                finishLine(lastSpace, next);
                for (std::size_t i = next; i < glyphs.size(); ++i) glyphs[i].x -= shift;
                pen -= shift;
            } else {
                // With no usable space the word itself is split before this glyph.
                finishLine(glyphs.size(), glyphs.size());
                pen = 0;
            }
            kern = 0;
        }
        if (cp == U' ') lastSpace = glyphs.size();
        glyphs.push_back({cp, c.style, face, px, pen + kern, advance});
        pen += kern + advance;
    }
    // Runs even without pending glyphs, so empty text is one line high and a trailing newline adds
    // an empty line.
    finishLine(glyphs.size(), glyphs.size());

    // Cut what does not fit: whole lines below the rectangle, then the end of
    // the last line kept (or of any line wider than the rectangle), which
    // gets the ellipsis, held apart so the glyph indices stay as they are.
    thread_local std::vector<std::pair<std::size_t, Placed>> ellipses;
    ellipses.clear();
    if (t.ellipsis && area.width > 0) {
        bool cutLines = false;
        if (area.height > 0) {
            float used = 0;
            std::size_t keep = 0;
            for (auto& l : lines) {
                if (keep > 0 && used + l.height > area.height + 0.01f) break;
                used += l.height;
                ++keep;
            }
            cutLines = keep < lines.size();
            lines.resize(keep);
        }
        for (std::size_t li = 0; li < lines.size(); ++li) {
            Line& l = lines[li];
            // Lines that fit are left alone, except the last one kept when lines below it were
            // cut.
            if (l.width <= area.width + 0.01f && !(cutLines && li + 1 == lines.size())) continue;
            int style = l.end > l.begin ? glyphs[l.end - 1].style : 0;
            const TextStyle& s = parsed.styles[style];
            FontFace face = fonts.FaceFor(U'\u2026', s.bold);
            int px = std::max(1, static_cast<int>(std::lround(s.size * scale)));
            // Glyphs go from the end until the ellipsis fits, then trailing spaces go too. With
            // glyphs and ellipsis 10 wide and an area of 50, four glyphs remain. If none remain,
            // the ellipsis stands alone at 0.
            float advance = fonts.GetGlyph(face, px, U'\u2026').advance / scale;
            while (l.end > l.begin && glyphs[l.end - 1].x + glyphs[l.end - 1].advance + advance > area.width) --l.end;
            while (l.end > l.begin && glyphs[l.end - 1].cp == U' ') --l.end;
            float x = l.end > l.begin ? glyphs[l.end - 1].x + glyphs[l.end - 1].advance : 0;
            ellipses.push_back({li, Placed{U'\u2026', style, face, px, x, advance}});
            l.width = x + advance;
        }
    }

    // Summed after the cut, so preferredSize and lineCount describe the lines kept, ellipses
    // included.
    float totalHeight = 0, widest = 0;
    for (auto& l : lines) {
        totalHeight += l.height;
        widest = std::max(widest, l.width);
    }
    out.preferredSize = {widest, totalHeight};
    out.lineCount = static_cast<int>(lines.size());

    // Relies on the numeric order of TextAlign, three columns to a row: value 5 gives column 2
    // (right) and row 1 (middle).
    int column = static_cast<int>(t.alignment) % 3;
    int row = static_cast<int>(t.alignment) / 3;
    // `top` is the upper edge of the first line. Centred, with an area at y 0 of height 100 and
    // text 40 high, it is 70, leaving 30 above and below.
    float top = row == 0   ? area.y + area.height
                : row == 1 ? area.y + (area.height + totalHeight) * 0.5f
                           : area.y + totalHeight;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const Line& l = lines[li];
        float left = column == 0   ? area.x
                     : column == 1 ? area.x + (area.width - l.width) * 0.5f
                                   : area.x + area.width - l.width;
        // Glyphs of different sizes share this baseline, set by the largest ascent on the line.
        float baseline = top - l.ascent;
        const Placed* tail = nullptr;
        for (auto& [line, placed] : ellipses)
            if (line == li) tail = &placed;
        // One extra step, at index l.end, draws the ellipsis when the line has one.
        for (std::size_t i = l.begin; i < l.end + (tail ? 1 : 0); ++i) {
            const Placed& p = i < l.end ? glyphs[i] : *tail;
            const Glyph& g = fonts.GetGlyph(p.face, p.px, p.cp);
            // The advance was already counted, so skipping a glyph without a texture still leaves
            // its gap.
            if (!g.texture) continue;
            float ascent = fonts.Metrics(p.face, p.px).ascent / scale;
            float h = g.height / scale, w = g.width / scale;
            // Pixel-aligned origins keep small text crisp.
            float x = std::round((left + p.x) * scale) / scale;
            float y = std::round((baseline + ascent) * scale) / scale - h;
            out.quads.push_back({g.texture, {x, y, w, h}, p.style});
        }
        top -= l.height;
    }
}

// The area's height of 0 switches off the cutting of lines, and a width of 0 or less switches off
// wrapping and the ellipsis, so the full text is measured.
Vec2 MeasureText(const Text& t, float width, float pixelScale) {
    Text copy(t);
    copy.wrap = t.wrap && width > 0;
    TextLayout layout;
    BuildTextLayout(copy, {0, 0, width > 0 ? width : 0, 0}, pixelScale, layout);
    return layout.preferredSize;
}

// The layout is rebuilt in place, so the returned reference shows the new contents after a later
// call for the same Text.
const TextLayout& EnsureTextLayout(Text& t, const Rect& area, float pixelScale) {
    if (!t.layout) t.layout = std::make_shared<TextLayout>();
    if (!t.layout->Matches(t, area, pixelScale)) BuildTextLayout(t, area, pixelScale, *t.layout);
    return *t.layout;
}

}  // namespace Lumavell::Engine
