/*
 * Finds the font files, opens them per face and pixel size, and rasterises glyphs into white
 * textures on demand. A caller asks FaceFor which face draws a character, then passes that face to
 * GetGlyph, Metrics and Kerning, which take their font handles from the cache in Open. Handles and
 * glyphs are dropped together once the pixel budget is passed, so a reference returned by GetGlyph
 * holds only until a later GetGlyph call.
 */
#include "engine/Fonts.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "engine/Resources.h"

#ifndef LUMAVELL_DEFAULT_DEJAVU_TTF
#define LUMAVELL_DEFAULT_DEJAVU_TTF "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif
#ifndef LUMAVELL_DEFAULT_ICON_TTF
#define LUMAVELL_DEFAULT_ICON_TTF ""
#endif

namespace Lumavell::Engine {

namespace {

std::string FindFont(const char* envName, const char* builtIn, const char* resourceName, bool required = true) {
    // A path from the environment is returned without checking that it exists, so a wrong one
    // shows up as an exception from Open. An empty variable counts as unset.
    if (const char* env = std::getenv(envName); env && *env) return env;
    if (*builtIn && std::filesystem::exists(builtIn)) return builtIn;
    std::filesystem::path inResources = Resources::Folder() / "fonts" / resourceName;
    if (std::filesystem::exists(inResources)) return inResources.string();
    if (!required) return {};
    throw std::runtime_error(std::string("font ") + resourceName + " not found (set " + envName +
                             " or install it into resources/fonts)");
}

}  // namespace

Fonts& Fonts::Shared() {
    // The lambda runs on the first call only; if it throws, the static stays uninitialised and the
    // next call searches again.
    static Fonts fonts = [] {
        std::string regular = FindFont("LUMAVELL_DEJAVU_TTF", LUMAVELL_DEFAULT_DEJAVU_TTF, "DejaVuSans.ttf");
        // The bold cut lies next to the regular one in the Debian package.
        std::filesystem::path bold = std::filesystem::path(regular).parent_path() / "DejaVuSans-Bold.ttf";
        std::string icon = FindFont("LUMAVELL_ICON_TTF", LUMAVELL_DEFAULT_ICON_TTF, "fa-solid-900.ttf");
        std::string fallback = FindFont("LUMAVELL_FALLBACK_TTF",
                                        "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
                                        "DroidSansFallbackFull.ttf", false);
        return Fonts(regular, std::filesystem::exists(bold) ? bold.string() : std::string(), icon, fallback);
    }();
    return fonts;
}

Fonts::Fonts(std::string regularPath, std::string boldPath, std::string iconPath, std::string fallbackPath)
    : paths_{std::move(regularPath), std::move(boldPath), std::move(iconPath), std::move(fallbackPath)} {
    if (!TTF_WasInit() && TTF_Init() != 0) throw std::runtime_error(std::string("SDL_ttf: ") + TTF_GetError());
}

Fonts::~Fonts() {
    // The shared instance is destroyed at program exit, perhaps after TTF_Quit, when fonts must no
    // longer be closed.
    if (!TTF_WasInit()) return;
    for (auto& [key, font] : fonts_) TTF_CloseFont(font);
}

TTF_Font* Fonts::Open(FontFace face, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, 1000);
    // The clamp keeps the size within the low 16 bits, so face and size cannot mix: face 2 at size
    // 24 gives 2 * 65536 + 24 = 131096.
    std::uint32_t key = static_cast<std::uint32_t>(face) << 16 | static_cast<std::uint32_t>(pixelSize);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    const std::string& path = paths_[static_cast<int>(face)].empty() ? paths_[0] : paths_[static_cast<int>(face)];
    TTF_Font* font = TTF_OpenFont(path.c_str(), pixelSize);
    if (!font) throw std::runtime_error(path + ": cannot open font (" + TTF_GetError() + ")");
    // Without a bold file, SDL_ttf emboldens the regular face.
    if (face == FontFace::Bold && paths_[1].empty()) TTF_SetFontStyle(font, TTF_STYLE_BOLD);
    TTF_SetFontHinting(font, TTF_HINTING_NORMAL);
    fonts_[key] = font;
    return font;
}

FontFace Fonts::FaceFor(char32_t cp, bool bold) {
    FontFace text = bold ? FontFace::Bold : FontFace::Regular;
    if (IsIconCodePoint(cp)) return FontFace::Icon;
    if (cp < 0x2000 || paths_[3].empty()) return text;  // Latin, Greek, Cyrillic: always DejaVu
    // Whether a font has a character does not depend on its size, so one small size serves for
    // asking. The regular face answers for bold text too, and the answer is remembered per code
    // point.
    auto it = inText_.find(cp);
    if (it == inText_.end())
        it = inText_.emplace(cp, TTF_GlyphIsProvided32(Open(FontFace::Regular, 16), cp) != 0).first;
    if (it->second) return text;
    // When neither font has the character, the text face is returned.
    return TTF_GlyphIsProvided32(Open(FontFace::Fallback, 16), cp) ? FontFace::Fallback : text;
}

const Glyph& Fonts::GetGlyph(FontFace face, int pixelSize, char32_t cp) {
    pixelSize = std::clamp(pixelSize, 1, 1000);
    std::uint64_t key = static_cast<std::uint64_t>(face) << 56 | static_cast<std::uint64_t>(pixelSize) << 32 | cp;
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    // The budget is checked only on a miss and before the new glyph is counted, so the total can
    // pass it by one glyph. At the default of 16777216 pixels, a 100 by 100 glyph uses 10000.
    if (glyphPixels_ > glyphPixelBudget) {
        // Many sizes and characters (a long session, or text that asks for huge
        // sizes): start over rather than grow without bound.
        glyphs_.clear();
        glyphPixels_ = 0;
        // Font handles are closed here as well, so the font for this glyph must be opened after
        // this block, not before.
        for (auto& [k, f] : fonts_) TTF_CloseFont(f);
        fonts_.clear();
    }
    TTF_Font* font = Open(face, pixelSize);
    Glyph glyph;
    int minx, maxx, miny, maxy, advance = 0;
    if (TTF_GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &advance) == 0) glyph.advance = advance;
    bool blank = cp == U' ' || cp == U'\t' || cp == 0xA0 || cp == U'\n';
    if (!blank) {
        SDL_Surface* surface = TTF_RenderGlyph32_Blended(font, cp, SDL_Color{255, 255, 255, 255});
        if (surface && surface->w > 0 && surface->h > 0) {
            glyph.texture = Texture::FromSurface(surface, "glyph");
            glyph.width = static_cast<float>(surface->w);
            glyph.height = static_cast<float>(surface->h);
            glyphPixels_ += static_cast<std::size_t>(surface->w) * surface->h;
        }
        if (surface) SDL_FreeSurface(surface);
    }
    // A glyph that failed to render is stored too, without a texture, and is not tried again.
    // Adding entries to an unordered_map leaves references to the others valid.
    return glyphs_.emplace(key, std::move(glyph)).first->second;
}

FontMetrics Fonts::Metrics(FontFace face, int pixelSize) {
    TTF_Font* font = Open(face, pixelSize);
    return {static_cast<float>(TTF_FontAscent(font)), static_cast<float>(TTF_FontDescent(font)),
            static_cast<float>(TTF_FontLineSkip(font))};
}

float Fonts::Kerning(FontFace face, int pixelSize, char32_t previous, char32_t current) {
    return static_cast<float>(TTF_GetFontKerningSizeGlyphs32(Open(face, pixelSize), previous, current));
}

}  // namespace Lumavell::Engine
