#pragma once
// The two typefaces of the game and their rasterised glyphs. Text is DejaVu
// Sans (regular and bold); code points U+F000..U+F8FF come from the icon font
// (Font Awesome 5 Free solid), since SDL_ttf does not fall back between fonts.
// Glyphs are rasterised once per face, pixel size and code point.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Texture.h"

typedef struct _TTF_Font TTF_Font;

namespace Lumavell::Engine {

enum class FontFace : std::uint8_t { Regular, Bold, Icon };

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
    // Paths from the environment (LUMAVELL_DEJAVU_TTF, LUMAVELL_ICON_TTF), else
    // the build's defaults, else resources/fonts/. Throws naming a file that is missing.
    static Fonts& Shared();

    Fonts(std::string regularPath, std::string boldPath, std::string iconPath);
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    const Glyph& GetGlyph(FontFace face, int pixelSize, char32_t codePoint);
    FontMetrics Metrics(FontFace face, int pixelSize);
    float Kerning(FontFace face, int pixelSize, char32_t previous, char32_t current);
    std::size_t CachedGlyphCount() const { return glyphs_.size(); }

private:
    TTF_Font* Open(FontFace face, int pixelSize);
    std::string paths_[3];
    std::unordered_map<std::uint32_t, TTF_Font*> fonts_;  // (face, size)
    std::unordered_map<std::uint64_t, Glyph> glyphs_;      // (face, size, code point)
};

}  // namespace Lumavell::Engine
