#pragma once
// The typefaces of the game and their rasterised glyphs. Text is DejaVu Sans
// (regular and bold); code points U+F000..U+F8FF come from the icon font
// (Font Awesome 5 Free solid); characters DejaVu lacks (Chinese, Japanese,
// Korean) come from Droid Sans Fallback when it is installed. SDL_ttf does not
// fall back between fonts, so the layout picks the face per character.
// Glyphs are rasterised once per face, pixel size and code point.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Texture.h"

typedef struct _TTF_Font TTF_Font;

namespace Lumavell::Engine {

enum class FontFace : std::uint8_t { Regular, Bold, Icon, Fallback };

inline bool IsIconCodePoint(char32_t c) { return c >= 0xF000 && c <= 0xF8FF; }

struct Glyph {
    std::shared_ptr<Texture> texture;  // white with coverage in alpha; none for blank glyphs
    float advance = 0;                 // pixels
    float width = 0, height = 0;       // of the texture, pixels
};

struct FontMetrics {
    float ascent = 0, descent = 0, lineHeight = 0;  // pixels; descent is negative
};

class Fonts {
public:
    // Paths from the environment (LUMAVELL_DEJAVU_TTF, LUMAVELL_ICON_TTF,
    // LUMAVELL_FALLBACK_TTF), else the build's defaults, else resources/fonts/.
    // Throws naming a text or icon font that is missing; the fallback is optional.
    static Fonts& Shared();

    // An empty bold path emboldens the regular face; an empty fallback path has none.
    Fonts(std::string regularPath, std::string boldPath, std::string iconPath, std::string fallbackPath = {});
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // The face that draws this character in text of the given weight.
    FontFace FaceFor(char32_t codePoint, bool bold);
    const Glyph& GetGlyph(FontFace face, int pixelSize, char32_t codePoint);
    FontMetrics Metrics(FontFace face, int pixelSize);
    float Kerning(FontFace face, int pixelSize, char32_t previous, char32_t current);
    std::size_t CachedGlyphCount() const { return glyphs_.size(); }
    // Rasterised glyphs beyond this many pixels are dropped and made again
    // when next needed (layouts keep the ones they show).
    std::size_t glyphPixelBudget = 16 << 20;

private:
    TTF_Font* Open(FontFace face, int pixelSize);
    std::string paths_[4];
    std::unordered_map<char32_t, bool> inText_;           // whether the text font has the character
    std::unordered_map<std::uint32_t, TTF_Font*> fonts_;  // (face, size)
    std::unordered_map<std::uint64_t, Glyph> glyphs_;     // (face, size, code point)
    std::size_t glyphPixels_ = 0;
};

}  // namespace Lumavell::Engine
