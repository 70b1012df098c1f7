#pragma once
// A text laid out into positioned glyphs. The frame walk keeps one per text
// and rebuilds it only when the text, its style or its rectangle changes, so
// unchanged text costs one comparison per frame.

#include <memory>
#include <string>
#include <vector>

#include "engine/Graphic.h"
#include "engine/Math.h"

namespace Lumavell::Engine {

class Texture;

struct GlyphQuad {
    std::shared_ptr<Texture> texture;  // shared with the glyph cache, which may drop it first
    Rect rect;                         // in the node's local space, canvas units
    int style;                         // index into `styles`
};

class TextLayout {
public:
    std::vector<GlyphQuad> quads;
    std::vector<bool> styleHasColor;
    std::vector<Color> styleColor;
    Vec2 preferredSize;  // the laid-out text's extent (width of the widest line, total height)
    int lineCount = 0;

    // What the layout was made from.
    std::string text;
    float fontSize = 0, lineSpacing = 0, pixelScale = 0;
    bool bold = false, richText = false, wrap = false, ellipsis = false;
    TextAlign alignment = TextAlign::MiddleCenter;
    Rect area;

    bool Matches(const Text& t, const Rect& area, float pixelScale) const;
};

// Lays out `t` inside `area` (the node's local rectangle) for a screen with
// `pixelScale` pixels per canvas unit; glyphs are rasterised at that scale.
void BuildTextLayout(const Text& t, const Rect& area, float pixelScale, TextLayout& out);

// The text's own size at this width (no wrapping when width <= 0), for
// sizing elements to their text.
Vec2 MeasureText(const Text& t, float width, float pixelScale = 1);

// Makes sure the node's text layout is current; returns it.
const TextLayout& EnsureTextLayout(Text& t, const Rect& area, float pixelScale);

}  // namespace Lumavell::Engine
