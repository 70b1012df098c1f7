#pragma once
// What draws: images (a texture or a plain colour) and texts with inline markup.

#include <memory>
#include <string>

#include "engine/Math.h"
#include "toolkit/Lifetime.h"

namespace Lumavell::Engine {

class Texture;
class TextLayout;

struct Graphic {
    Color color = Color::White();
    bool raycastTarget = true;  // can be hit by a touch
    // Set by the widget that shows its state through this graphic (pressed,
    // disabled); multiplies `color`, so tweens of `color` and states do not fight.
    Color stateTint = Color::White();
    // For tweens and late translations that outlive the graphic.
    Uif::Lifetime lifetime;
};

inline Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

enum class ImageType { Simple, Sliced, Tiled };

// Insets of a sliced image, in texture pixels: corners keep their size, edges
// stretch along one axis, the centre along both.
struct Border {
    float left = 0, bottom = 0, right = 0, top = 0;
};

struct Image : Graphic {
    std::shared_ptr<Texture> texture;  // none: a plain rectangle in `color`
    // The part of the texture shown, in fractions of it; past 1 it repeats
    // when the texture wraps (stretchable skins grow this way).
    Rect uvRect{0, 0, 1, 1};
    ImageType type = ImageType::Simple;
    Border border;
    float pixelsPerUnit = 1;      // texture pixels per canvas unit (slicing, tiling)
    bool preserveAspect = false;  // a simple image keeps its texture's proportions
    bool fillCenter = true;       // a sliced image draws its middle
};

enum class TextAlign {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// Text with the markup of the screens when `richText` is on: <b>, <size=N>,
// <color=#rrggbb> or #rrggbbaa, their closing tags, and &lt; &gt; &amp; for
// literal characters (see EscapeMarkup). Code points U+F000..U+F8FF are drawn
// from the icon font. The layout is rebuilt only when a field here changes.
struct Text : Graphic {
    std::string text;
    float fontSize = 24;
    bool bold = false;
    TextAlign alignment = TextAlign::MiddleCenter;
    bool richText = true;
    bool wrap = true;  // break lines at the rectangle's width
    float lineSpacing = 1;
    // Text that does not fit the rectangle is cut, and the last line shown
    // ends in "…" (long titles in list items).
    bool ellipsis = false;

    Text() = default;
    Text(const Text& other)
        : Graphic(other),
          text(other.text),
          fontSize(other.fontSize),
          bold(other.bold),
          alignment(other.alignment),
          richText(other.richText),
          wrap(other.wrap),
          lineSpacing(other.lineSpacing),
          ellipsis(other.ellipsis) {}
    Text& operator=(const Text& other) {
        if (this != &other) *this = Text(other);
        return *this;
    }
    Text(Text&&) = default;
    Text& operator=(Text&&) = default;

    // Filled by the frame walk; a copy starts without one. (Shared only so
    // that this header needs no complete TextLayout.)
    std::shared_ptr<TextLayout> layout;
};

}  // namespace Lumavell::Engine
