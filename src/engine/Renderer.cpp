#include "engine/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/Texture.h"

namespace Lumavell::Engine {

static_assert(sizeof(Vertex) == sizeof(SDL_Vertex) && offsetof(Vertex, r) == offsetof(SDL_Vertex, color) &&
              offsetof(Vertex, u) == offsetof(SDL_Vertex, tex_coord));

Renderer::Renderer(SDL_Renderer* renderer, SDL_Surface* surface, SDL_Window* window)
    : renderer_(renderer), surface_(surface), window_(window) {
    SDL_RendererInfo info;
    software_ = SDL_GetRendererInfo(renderer, &info) == 0 && info.name && std::string(info.name) == "software";
}

std::unique_ptr<Renderer> Renderer::ForWindow(SDL_Window* window) {
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!r) r = SDL_CreateRenderer(window, -1, 0);
    if (!r) throw std::runtime_error(std::string("cannot create a renderer: ") + SDL_GetError());
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    return std::unique_ptr<Renderer>(new Renderer(r, nullptr, window));
}

std::unique_ptr<Renderer> Renderer::Offscreen(int width, int height) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (!surface) throw std::runtime_error(std::string("cannot create an off-screen surface: ") + SDL_GetError());
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    if (!r) {
        SDL_FreeSurface(surface);
        throw std::runtime_error(std::string("cannot create the software renderer: ") + SDL_GetError());
    }
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    return std::unique_ptr<Renderer>(new Renderer(r, surface, nullptr));
}

Renderer::~Renderer() {
    Texture::ReleaseUploads(renderer_);
    SDL_DestroyRenderer(renderer_);
    if (surface_) SDL_FreeSurface(surface_);
}

Vec2 Renderer::OutputSize() const {
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer_, &w, &h);
    return {static_cast<float>(w), static_cast<float>(h)};
}

void Renderer::Draw(const DrawList& list, Color clear) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    SDL_Surface* target = software_ ? Target() : nullptr;
    const int start = software_ ? prefix_.Begin(list, clear, target) : 0;
    if (start == 0) {
        const Color32 c = Color32::From(clear);
        SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
        SDL_RenderClear(renderer_);
    }
    auto keep = [&](int before) {
        if (prefix_.KeepBefore() != before) return;
        SDL_RenderFlush(renderer_);
        prefix_.Keep(target);
    };
    bool clipping = false;
    for (int i = start; i < static_cast<int>(list.batches.size()); ++i) {
        const DrawBatch& b = list.batches[static_cast<std::size_t>(i)];
        if (software_) keep(i);
        if (b.clipped) {
            SDL_Rect r{b.clip.x, b.clip.y, b.clip.w, b.clip.h};
            SDL_RenderSetClipRect(renderer_, &r);
            clipping = true;
        } else if (clipping) {
            SDL_RenderSetClipRect(renderer_, nullptr);
            clipping = false;
        }
        SDL_Texture* t = b.texture ? b.texture->Upload(renderer_) : nullptr;
        if (software_) DrawSoftware(list, b, t);
        else
            SDL_RenderGeometry(renderer_, t, reinterpret_cast<const SDL_Vertex*>(list.vertices.data() + b.first),
                               b.count, nullptr, 0);
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (software_) {
        keep(static_cast<int>(list.batches.size()));
        prefix_.End(list, clear);
    }
}

// A quad turned off the axes (no two corners share a row or a column: SDL
// takes axis-aligned ones for copies), under a white, opaque tint.
static bool TurnedOpaqueQuad(const Vertex* q) {
    for (int i = 0; i < 6; ++i) {
        if (q[i].r != 255 || q[i].g != 255 || q[i].b != 255 || q[i].a != 255) return false;
        if (!(q[i].u >= 0 && q[i].u <= 1 && q[i].v >= 0 && q[i].v <= 1)) return false;  // no repeats
    }
    const Vertex* corners[4] = {&q[0], &q[1], &q[2], &q[5]};
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j)
            if (static_cast<int>(corners[i]->x) == static_cast<int>(corners[j]->x) ||
                static_cast<int>(corners[i]->y) == static_cast<int>(corners[j]->y))
                return false;
    return true;
}

SDL_Surface* Renderer::Target() const { return surface_ ? surface_ : SDL_GetWindowSurface(window_); }

// SDL's software renderer blends at about 3 ns a pixel; lane strips, panels
// and backgrounds of one colour cover most of a screen several times over,
// which made that blend most of a software frame. For the two ways such a
// rectangle reaches SDL, the pixels it covers and the blend it applies are
// plain integer formulas, done here two channels to a multiply
// (tests/engine/SoftwareRasterTest.cpp holds them to SDL's output):
// - a solid quad through its triangles (winding as our quads come) covers
//   [trunc x0, trunc x1) x [trunc y0, trunc y1) and blends each channel as
//   (s * a >> 8) + (d * (255 - a) >> 8), alpha as a source of 255, and copies
//   a colour of alpha 255;
// - a 1 x 1 texture tinted and stretched over a quad covers trunc x0 and
//   trunc (x1 - x0) pixels from it (y likewise) and blends as its general
//   blitter does: the tinted texel premultiplied by its alpha (all / 255),
//   plus d * (255 - a) / 255.
namespace {

enum class SolidBlend { Triangles, Stretch };

// `add` holds the source term of every channel; `inv` is 255 - alpha.
void BlendRows(SDL_Surface* target, const SDL_Rect& r, Uint32 add, Uint32 inv, SolidBlend blend) {
    for (int y = r.y; y < r.y + r.h; ++y) {
        Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) +
                                                static_cast<std::ptrdiff_t>(y) * target->pitch) +
                      r.x;
        if (blend == SolidBlend::Triangles) {
            for (int x = 0; x < r.w; ++x) {
                const Uint32 d = row[x];
                const Uint32 even = (((d & 0x00ff00ffu) * inv) >> 8) & 0x00ff00ffu;
                const Uint32 odd = (((d >> 8) & 0x00ff00ffu) * inv) & 0xff00ff00u;
                row[x] = even + odd + add;
            }
        } else {
            // floor(v / 255) for v <= 255 * 255 is (v + 1 + (v >> 8)) >> 8.
            for (int x = 0; x < r.w; ++x) {
                const Uint32 d = row[x];
                Uint32 even = (d & 0x00ff00ffu) * inv;
                Uint32 odd = ((d >> 8) & 0x00ff00ffu) * inv;
                even = ((even + 0x00010001u + ((even >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
                odd = (odd + 0x00010001u + ((odd >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
                row[x] = even + odd + add;
            }
        }
    }
}

}  // namespace

bool Renderer::BlendSolid(const SDL_Rect& covered, const DrawBatch& b, const Uint8 (&colour)[3], Uint8 alpha,
                          bool stretch) {
    SDL_Surface* target = Target();
    if (!target || target->format->BytesPerPixel != 4) return false;
    SDL_Rect area{0, 0, target->w, target->h};
    if (b.clipped) {
        const SDL_Rect clip{b.clip.x, b.clip.y, b.clip.w, b.clip.h};
        if (!SDL_IntersectRect(&area, &clip, &area)) return true;
    }
    SDL_Rect r;
    if (covered.w <= 0 || covered.h <= 0 || !SDL_IntersectRect(&area, &covered, &r)) return true;
    // A stretched copy that SDL has to clip rescales its source first; those
    // (few) stay with SDL.
    if (stretch && !SDL_RectEquals(&r, &covered)) return false;
    if (!stretch && alpha == 0) return true;

    const SDL_PixelFormat* f = target->format;
    Uint32 c[3], a = alpha;
    if (stretch) {
        for (int i = 0; i < 3; ++i) c[i] = a < 255 ? colour[i] * a / 255 : colour[i];
    } else {
        for (int i = 0; i < 3; ++i) c[i] = a == 255 ? colour[i] : (colour[i] * a) >> 8;
    }
    const Uint32 alphaTerm = stretch ? a : (255 * a) >> 8;
    Uint32 add = (c[0] << f->Rshift) | (c[1] << f->Gshift) | (c[2] << f->Bshift);
    // The alpha byte, or the padding byte of a format without alpha.
    const Uint32 colourMask = f->Rmask | f->Gmask | f->Bmask;
    for (int shift = 0; shift < 32; shift += 8)
        if (!((colourMask >> shift) & 0xff)) add |= alphaTerm << shift;

    SDL_RenderFlush(renderer_);  // what was queued before lies under this
    const bool lock = SDL_MUSTLOCK(target);
    if (lock && SDL_LockSurface(target) != 0) return false;
    BlendRows(target, r, add, 255 - a, stretch ? SolidBlend::Stretch : SolidBlend::Triangles);
    if (lock) SDL_UnlockSurface(target);
    return true;
}

// SDL's software renderer draws a textured triangle by testing every pixel of
// its bounding box and dividing twice per pixel for the texel; a turned
// full-screen picture (the gameplay background's pulse on every hit) took
// about 10 ms. For an opaque texture under a white tint the pixel is the texel
// itself, so the same walk done here with the same integer arithmetic gives
// the same pixels: vertices truncated to whole pixels at half-pixel
// precision, pixel centres tested against the edges with a top-left rule,
// texel coordinates (int)(u * (width - 1)) interpolated by barycentric
// weights and truncated (tests/engine/SoftwareRasterTest.cpp holds it to SDL).
bool Renderer::BlitOpaqueTriangle(const Vertex* v, const DrawBatch& b, const Texture& texture) {
    SDL_Surface* target = Target();
    if (!target || target->format->BytesPerPixel != 4) return false;
    struct Point {
        std::int64_t x, y;
    };
    constexpr int FP = 1;
    Point d[3], s[3];
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y) || std::fabs(v[i].x) > 1e6f || std::fabs(v[i].y) > 1e6f)
            return false;
        d[i] = {static_cast<std::int64_t>(static_cast<int>(v[i].x)) * (1 << FP),
                static_cast<std::int64_t>(static_cast<int>(v[i].y)) * (1 << FP)};
        s[i] = {static_cast<int>(v[i].u * static_cast<float>(texture.Width() - 1)),
                static_cast<int>(v[i].v * static_cast<float>(texture.Height() - 1))};
    }
    auto cross = [](Point a, Point p, std::int64_t cx, std::int64_t cy) {
        return (p.x - a.x) * (cy - a.y) - (p.y - a.y) * (cx - a.x);
    };
    auto topLeft = [](Point a, Point p, bool clockwise) {
        if (clockwise) return (a.y == p.y && a.x < p.x) || p.y < a.y;
        return (a.y == p.y && p.x < a.x) || a.y < p.y;
    };
    const std::int64_t minX = std::min({d[0].x, d[1].x, d[2].x}), maxX = std::max({d[0].x, d[1].x, d[2].x});
    const std::int64_t minY = std::min({d[0].y, d[1].y, d[2].y}), maxY = std::max({d[0].y, d[1].y, d[2].y});
    SDL_Rect box{static_cast<int>(minX >> FP), static_cast<int>(minY >> FP), static_cast<int>((maxX - minX) >> FP),
                 static_cast<int>((maxY - minY) >> FP)};
    SDL_Rect area{0, 0, target->w, target->h};
    if (b.clipped) {
        const SDL_Rect clip{b.clip.x, b.clip.y, b.clip.w, b.clip.h};
        if (!SDL_IntersectRect(&area, &clip, &area)) return true;
    }
    SDL_Rect r;
    if (!SDL_IntersectRect(&area, &box, &r)) return true;
    std::int64_t twice = cross(d[0], d[1], d[2].x, d[2].y);
    if (twice == 0) return true;
    const bool clockwise = twice > 0;
    twice = twice < 0 ? -twice : twice;
    std::int64_t e0x = (d[1].y - d[2].y) << FP, e1x = (d[2].y - d[0].y) << FP, e2x = (d[0].y - d[1].y) << FP;
    std::int64_t e0y = (d[2].x - d[1].x) << FP, e1y = (d[0].x - d[2].x) << FP, e2y = (d[1].x - d[0].x) << FP;
    const std::int64_t px = (static_cast<std::int64_t>(r.x) << FP) + (1 << FP) / 2;
    const std::int64_t py = (static_cast<std::int64_t>(r.y) << FP) + (1 << FP) / 2;
    std::int64_t w0Row = cross(d[1], d[2], px, py), w1Row = cross(d[2], d[0], px, py),
                 w2Row = cross(d[0], d[1], px, py);
    if (!clockwise) {
        e0x = -e0x, e1x = -e1x, e2x = -e2x, e0y = -e0y, e1y = -e1y, e2y = -e2y;
        w0Row = -w0Row, w1Row = -w1Row, w2Row = -w2Row;
    }
    const int bias0 = topLeft(d[1], d[2], clockwise) ? 0 : -1;
    const int bias1 = topLeft(d[2], d[0], clockwise) ? 0 : -1;
    const int bias2 = topLeft(d[0], d[1], clockwise) ? 0 : -1;
    const std::int64_t s20x = s[0].x - s[2].x, s21x = s[1].x - s[2].x, s20y = s[0].y - s[2].y, s21y = s[1].y - s[2].y;
    const std::int64_t s2x = s[2].x * twice, s2y = s[2].y * twice;

    // The texels in the target's format, rows from the top as the renderer's uv run.
    const std::span<const Color32> texels = texture.Pixels();
    const int tw = texture.Width(), th = texture.Height();
    const SDL_PixelFormat* f = target->format;
    SDL_RenderFlush(renderer_);  // what was queued before lies under this
    const bool lock = SDL_MUSTLOCK(target);
    if (lock && SDL_LockSurface(target) != 0) return false;
    // Inside the triangle the weights are at least 0 and sum to `twice`, so the
    // texel numerators are at least 0 there and SDL's truncating division is
    // a floor: it is carried along a row as a quotient and a remainder,
    // without a division per pixel.
    auto floorDiv = [](std::int64_t a, std::int64_t b) {
        std::int64_t q = a / b;
        if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
        return q;
    };
    struct Stepper {
        std::int64_t q, rem, dq, dr;
    };
    auto stepper = [&](std::int64_t start, std::int64_t step) {
        Stepper st;
        st.q = floorDiv(start, twice);
        st.rem = start - st.q * twice;
        st.dq = floorDiv(step, twice);
        st.dr = step - st.dq * twice;
        return st;
    };
    const std::int64_t stepX = e0x * s20x + e1x * s21x, stepY = e0x * s20y + e1x * s21y;
    // The pixels of a row inside all three edges, from the edge functions:
    // w + bias + x * e >= 0 for x in [0, width).
    auto span = [&](std::int64_t w, int bias, std::int64_t e, std::int64_t& from, std::int64_t& to) {
        const std::int64_t c = w + bias;
        if (e > 0) from = std::max(from, floorDiv(-c + e - 1, e));
        else if (e < 0) to = std::min(to, floorDiv(c, -e));
        else if (c < 0) to = -1;
    };
    for (int y = 0; y < r.h; ++y) {
        std::int64_t from = 0, to = r.w - 1;
        span(w0Row, bias0, e0x, from, to);
        span(w1Row, bias1, e1x, from, to);
        span(w2Row, bias2, e2x, from, to);
        if (from <= to) {
            const std::int64_t w0 = w0Row + from * e0x, w1 = w1Row + from * e1x;
            Stepper u = stepper(w0 * s20x + w1 * s21x + s2x, stepX);
            Stepper t = stepper(w0 * s20y + w1 * s21y + s2y, stepY);
            Uint32* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(target->pixels) +
                                                    static_cast<std::ptrdiff_t>(r.y + y) * target->pitch) +
                          r.x;
            for (std::int64_t x = from; x <= to; ++x) {
                const int sx = static_cast<int>(std::clamp<std::int64_t>(u.q, 0, tw - 1));
                const int sy = static_cast<int>(std::clamp<std::int64_t>(t.q, 0, th - 1));
                const Color32 c = texels[static_cast<std::size_t>(th - 1 - sy) * tw + sx];
                row[x] = (static_cast<Uint32>(c.r) << f->Rshift) | (static_cast<Uint32>(c.g) << f->Gshift) |
                         (static_cast<Uint32>(c.b) << f->Bshift) | f->Amask;
                for (Stepper* st : {&u, &t}) {
                    st->q += st->dq;
                    st->rem += st->dr;
                    if (st->rem >= twice) st->rem -= twice, ++st->q;
                }
            }
        }
        w0Row += e0y, w1Row += e1y, w2Row += e2y;
    }
    if (lock) SDL_UnlockSurface(target);
    return true;
}

bool Renderer::BlendSolidQuad(const Vertex* q, const DrawBatch& b) {
    const Vertex &bl = q[0], &br = q[1], &tr = q[2], &tl = q[5];
    const bool aligned = q[3].x == bl.x && q[3].y == bl.y && q[4].x == tr.x && q[4].y == tr.y && bl.y == br.y &&
                         tl.y == tr.y && bl.x == tl.x && br.x == tr.x;
    auto same = [&](const Vertex& v) { return v.r == bl.r && v.g == bl.g && v.b == bl.b && v.a == bl.a; };
    if (!aligned || !same(br) || !same(tr) || !same(tl) || !same(q[3]) || !same(q[4])) return false;
    // SDL takes only quads of this winding for rectangles; a quad mirrored on
    // one axis goes through its triangle blend, whose rounding differs.
    if ((br.x > bl.x) != (tl.y < bl.y)) return false;
    auto finite = [](float v) { return std::isfinite(v) && std::fabs(v) < 1e7f; };
    if (!finite(bl.x) || !finite(br.x) || !finite(bl.y) || !finite(tl.y)) return false;
    const int x0 = static_cast<int>(std::min(bl.x, br.x)), x1 = static_cast<int>(std::max(bl.x, br.x));
    const int y0 = static_cast<int>(std::min(bl.y, tl.y)), y1 = static_cast<int>(std::max(bl.y, tl.y));
    return BlendSolid({x0, y0, x1 - x0, y1 - y0}, b, {bl.r, bl.g, bl.b}, bl.a, false);
}

// The software renderer's triangles sample textures a little off the texel
// grid, which blurs small glyphs unevenly; axis-aligned quads (nearly all of
// a screen) go through its exact scaled blit instead.
void Renderer::DrawSoftware(const DrawList& list, const DrawBatch& b, SDL_Texture* t) {
    const Vertex* all = list.vertices.data();
    int w = 0, h = 0;
    if (t) SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
    for (int q = b.first; q + 6 <= b.first + b.count; q += 6) {
        // Quads are written as (bottom-left, bottom-right, top-right) and
        // (bottom-left, top-right, top-left).
        const Vertex& bl = all[q];
        const Vertex& br = all[q + 1];
        const Vertex& tr = all[q + 2];
        const Vertex& tl = all[q + 5];
        bool aligned = bl.y == br.y && tl.y == tr.y && bl.x == tl.x && br.x == tr.x && bl.u == tl.u && br.u == tr.u &&
                       bl.v == br.v && tl.v == tr.v;
        bool sameColor = bl.r == tr.r && bl.g == tr.g && bl.b == tr.b && bl.a == tr.a && bl.r == tl.r && bl.a == tl.a &&
                         bl.r == br.r && bl.a == br.a;
        if (!t && BlendSolidQuad(all + q, b)) continue;
        if (t && !aligned && TurnedOpaqueQuad(all + q) && b.texture->Opaque() &&
            BlitOpaqueTriangle(all + q, b, *b.texture) && BlitOpaqueTriangle(all + q + 3, b, *b.texture))
            continue;
        if (!t || !aligned || !sameColor) {
            SDL_RenderGeometry(renderer_, t, reinterpret_cast<const SDL_Vertex*>(all + q), 6, nullptr, 0);
            continue;
        }
        float x0 = std::min(bl.x, br.x), x1 = std::max(bl.x, br.x);
        float y0 = std::min(tl.y, bl.y), y1 = std::max(tl.y, bl.y);
        float u0 = std::min(bl.u, br.u), u1 = std::max(bl.u, br.u);
        float v0 = std::min(tl.v, bl.v), v1 = std::max(tl.v, bl.v);
        SDL_Rect src{static_cast<int>(std::lround(u0 * w)), static_cast<int>(std::lround(v0 * h)),
                     static_cast<int>(std::lround((u1 - u0) * w)), static_cast<int>(std::lround((v1 - v0) * h))};
        if (src.w <= 0 || src.h <= 0) {
            SDL_RenderGeometry(renderer_, t, reinterpret_cast<const SDL_Vertex*>(all + q), 6, nullptr, 0);
            continue;
        }
        SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
        int flip = SDL_FLIP_NONE;
        if ((br.x > bl.x) != (br.u > bl.u)) flip |= SDL_FLIP_HORIZONTAL;
        if ((tl.y < bl.y) != (tl.v < bl.v)) flip |= SDL_FLIP_VERTICAL;
        if (w == 1 && h == 1 && flip == SDL_FLIP_NONE && src.x == 0 && src.y == 0 && src.w == 1 && src.h == 1 &&
            std::fabs(dst.x) < 1e7f && std::fabs(dst.y) < 1e7f && dst.w < 1e7f && dst.h < 1e7f) {
            // A tinted 1 x 1 texture: one colour, premultiplied as the blitter does.
            const Color32 texel = b.texture->GetPixel(0, 0);
            const Uint8 tinted[3] = {static_cast<Uint8>(texel.r * bl.r / 255), static_cast<Uint8>(texel.g * bl.g / 255),
                                     static_cast<Uint8>(texel.b * bl.b / 255)};
            const SDL_Rect covered{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                                   static_cast<int>(dst.h)};
            if (BlendSolid(covered, b, tinted, static_cast<Uint8>(texel.a * bl.a / 255), true)) continue;
        }
        SDL_SetTextureColorMod(t, bl.r, bl.g, bl.b);
        SDL_SetTextureAlphaMod(t, bl.a);
        SDL_RenderCopyExF(renderer_, t, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
    }
    if (t) {
        SDL_SetTextureColorMod(t, 255, 255, 255);
        SDL_SetTextureAlphaMod(t, 255);
    }
}

void Renderer::Present() {
    if (!surface_) SDL_RenderPresent(renderer_);
}

std::shared_ptr<Texture> Renderer::ReadPixels() {
    Vec2 size = OutputSize();
    int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
    if (surface_ && surface_->format->format == SDL_PIXELFORMAT_RGBA32 && surface_->w == w && surface_->h == h) {
        // Our own off-screen surface holds the pixels already: copy its rows
        // bottom first, without SDL's read-back and conversion copies.
        SDL_RenderFlush(renderer_);
        auto texture = std::make_shared<Texture>(w, h);
        texture->name = "screen";
        std::span<Color32> out = texture->Pixels();
        static_assert(sizeof(Color32) == 4);
        // RGBA bytes: alpha is the fourth byte of each pixel, whatever the byte order.
        Uint32 alpha = 0;
        std::memcpy(&alpha, std::array<Uint8, 4>{0, 0, 0, 255}.data(), 4);
        for (int y = 0; y < h; ++y) {
            const Uint8* row = static_cast<const Uint8*>(surface_->pixels) +
                               static_cast<std::ptrdiff_t>(h - 1 - y) * surface_->pitch;
            auto* dst = reinterpret_cast<Uint8*>(out.data() + static_cast<std::size_t>(y) * w);
            std::memcpy(dst, row, static_cast<std::size_t>(w) * 4);
            // The frame is opaque even where the clear colour was not.
            for (int x = 0; x < w; ++x) {
                Uint32 p;
                std::memcpy(&p, dst + 4 * x, 4);
                p |= alpha;
                std::memcpy(dst + 4 * x, &p, 4);
            }
        }
        texture->MarkChanged();
        return texture;
    }
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!shot) throw std::runtime_error(std::string("screen capture: ") + SDL_GetError());
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch) != 0) {
        SDL_FreeSurface(shot);
        throw std::runtime_error(std::string("screen capture: cannot read the renderer's pixels: ") + SDL_GetError());
    }
    auto texture = Texture::FromSurface(shot, "screen");
    SDL_FreeSurface(shot);
    for (auto& p : texture->Pixels()) p.a = 255;
    texture->MarkChanged();
    return texture;
}

}  // namespace Lumavell::Engine
