// The software renderer's shortcuts draw exactly the pixels SDL's own paths
// draw: random solid and 1 x 1 textured quads at fractional positions, partly
// off screen, clipped, mirrored, of every alpha, over an uneven background.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <memory>
#include <random>

#include "engine/DrawList.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"

using namespace Lumavell::Engine;

namespace {

// Builds seeded draw lists, renders each one twice and counts the pixels that differ, where the
// tests accept none. ThroughSdl replays a list by plain SDL calls into a top-down pixel array,
// while an offscreen Renderer draws the same list over black. The last test instead compares one
// renderer kept over several frames with a new one for each frame. Lists refer to textures by
// pointer, so the textures must outlive the lists drawn from them.
constexpr int W = 320, H = 200;

struct Fixture {
    Texture white{1, 1, {255, 255, 255, 255}};
    Texture tint{1, 1, {200, 90, 30, 160}};
    Texture pointTint{1, 1, {40, 220, 120, 230}};
    Fixture() { pointTint.filterMode = FilterMode::Point; }

    // Both renderers receive the same finished list, so the comparison holds even though the
    // standard library decides which floats a seed yields.
    DrawList RandomQuads(unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> x(-40, W + 40), y(-40, H + 40), size(0, 120), thin(0, 3), unit(0, 1);
        Texture* textures[] = {nullptr, &white, &tint, &pointTint};
        DrawList list;
        // An opaque gradient first so that blending has something uneven under it.
        for (int i = 0; i < 16; ++i) {
            // Sixteen strips of 20 pixels cover the whole width: strip 3 runs from x 60 to 80.
            const float x0 = i * W / 16.0f, x1 = (i + 1) * W / 16.0f;
            list.Quad(nullptr, {{x0, H}, {x1, H}, {x1, 0}, {x0, 0}}, 0, 0, 1, 1, {i / 16.0f, 0.3f, 1 - i / 16.0f, 1},
                      false, {});
        }
        for (int i = 0; i < 400; ++i) {
            // Lines and slivers too, a pixel or two across or less.
            const float left = x(random), bottom = y(random);
            const float w = unit(random) < 0.15f ? thin(random) : size(random);
            const float h = unit(random) < 0.15f ? thin(random) : size(random);
            // Mirrored quads too: corners may come right to left or top to bottom.
            const float x0 = left, x1 = unit(random) < 0.2f ? left - w : left + w;
            const float y0 = bottom, y1 = unit(random) < 0.2f ? bottom + h : bottom - h;
            // Braced initialisers are evaluated left to right, so the random draws are taken in a
            // fixed order. About a fifth of the quads are fully opaque and the rest take any
            // alpha.
            const Color c{unit(random), unit(random), unit(random), unit(random) < 0.2f ? 1 : unit(random)};
            const bool clipped = unit(random) < 0.3f;
            // The corner may lie off the target, so a clip can leave only part of itself on
            // screen, or nothing: at x 330 it starts past the right edge.
            const ClipRect clip{static_cast<int>(x(random)), static_cast<int>(y(random)), 100, 80};
            // The factor stays below 4 so that even a draw of 1 gives index 3. A draw of 0.5 gives
            // 1.9995, hence index 1, the white texture.
            Texture* texture = textures[static_cast<int>(unit(random) * 3.999f)];
            list.Quad(texture, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, 0, 0, 1, 1, c, clipped, clip);
        }
        return list;
    }
};

// What the renderer drew before its shortcuts, straight through SDL: solid
// and turned quads as triangles, one quad at a time; a textured quad that is
// a rectangle of one tint as a stretched copy.
std::vector<Color32> ThroughSdl(const DrawList& list) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
    // SDL blends untextured geometry by the renderer's own mode, which starts as none; without
    // this, translucent solid quads would overwrite what lies below.
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    SDL_RenderClear(r);
    for (const DrawBatch& b : list.batches) {
        const SDL_Rect clip{b.clip.x, b.clip.y, b.clip.w, b.clip.h};
        // The clip persists in the renderer, so an unclipped batch must pass null to drop the one
        // set before it.
        SDL_RenderSetClipRect(r, b.clipped ? &clip : nullptr);
        SDL_Texture* t = b.texture ? b.texture->Upload(r) : nullptr;
        // Each quad is two triangles of six vertices; this code reads corners 0, 1, 2 and 5 as
        // bottom left, bottom right, top right and top left, with y growing downwards.
        for (int q = b.first; q < b.first + b.count; q += 6) {
            const Vertex* v = list.vertices.data() + q;
            const bool aligned = v[0].y == v[1].y && v[5].y == v[2].y && v[0].x == v[5].x && v[1].x == v[2].x;
            if (!t || !aligned) {
                // The cast needs Vertex to have the exact memory layout of SDL_Vertex. Without
                // indices SDL takes the vertices in order, three to a triangle.
                SDL_RenderGeometry(r, t, reinterpret_cast<const SDL_Vertex*>(v), 6, nullptr, 0);
                continue;
            }
            // Mirrored quads have their corners swapped, so the ends are sorted to keep the size
            // from going negative; the flip flags carry the mirroring instead.
            const float x0 = std::min(v[0].x, v[1].x), x1 = std::max(v[0].x, v[1].x);
            const float y0 = std::min(v[5].y, v[0].y), y1 = std::max(v[5].y, v[0].y);
            int flip = SDL_FLIP_NONE;
            // A flip is needed when position and texture coordinate run opposite ways: x from 50
            // to 20 while u goes from 0 to 1 flips horizontally.
            if ((v[1].x > v[0].x) != (v[1].u > v[0].u)) flip |= SDL_FLIP_HORIZONTAL;
            if ((v[5].y < v[0].y) != (v[5].v < v[0].v)) flip |= SDL_FLIP_VERTICAL;
            // The source is a single texel, so this path expects a 1 x 1 texture.
            const SDL_Rect src{0, 0, 1, 1};
            const SDL_FRect dst{x0, y0, x1 - x0, y1 - y0};
            // A copy takes no vertex colours, so the first vertex's tint stands for the whole
            // quad.
            SDL_SetTextureColorMod(t, v[0].r, v[0].g, v[0].b);
            SDL_SetTextureAlphaMod(t, v[0].a);
            SDL_RenderCopyExF(r, t, &src, &dst, 0, nullptr, static_cast<SDL_RendererFlip>(flip));
        }
        // Modulation stays on the SDL texture, so it goes back to neutral before another batch can
        // use it.
        if (t) {
            SDL_SetTextureColorMod(t, 255, 255, 255);
            SDL_SetTextureAlphaMod(t, 255);
        }
    }
    SDL_RenderFlush(r);
    std::vector<Color32> pixels(static_cast<std::size_t>(W) * H);
    SDL_RenderReadPixels(r, nullptr, SDL_PIXELFORMAT_RGBA32, pixels.data(), W * 4);
    // Uploads go first because destroying the renderer frees its textures; the surface goes last
    // because the renderer draws into it.
    Texture::ReleaseUploads(r);
    SDL_DestroyRenderer(r);
    SDL_FreeSurface(surface);
    return pixels;
}

// Pictures turned by any angle, mirrored or not, partly off screen or
// clipped: opaque ones under a white tint (drawn by the renderer itself), and
// translucent or tinted ones (left to SDL).
DrawList TurnedPictures(unsigned seed, Texture& opaque, Texture& translucent) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(-60, W + 60), y(-60, H + 60), size(4, 160), unit(0, 1), angle(-3.2f, 3.2f);
    DrawList list;
    list.Quad(nullptr, {{0, H}, {W, H}, {W, 0}, {0, 0}}, 0, 0, 1, 1, {0.1f, 0.2f, 0.3f, 1}, false, {});
    for (int i = 0; i < 120; ++i) {
        const float cx = x(random), cy = y(random), hw = size(random),
                    hh = size(random) * (unit(random) < 0.2f ? -1 : 1);
        // Half the pictures turn by at most 0.064 radians (3.2 x 0.02), so their edges are nearly,
        // but not quite, upright.
        const float a = unit(random) < 0.5f ? angle(random) * 0.02f : angle(random);
        auto at = [&](float dx, float dy) {
            return Vec2{cx + dx * std::cos(a) - dy * std::sin(a), cy + dx * std::sin(a) + dy * std::cos(a)};
        };
        const bool plain = unit(random) < 0.75f;
        const Color tint = plain ? Color::White() : Color{unit(random), 1, 1, unit(random)};
        const bool clipped = unit(random) < 0.25f;
        const ClipRect clip{static_cast<int>(x(random)), static_cast<int>(y(random)), 140, 100};
        // Opaque texture and white tint are drawn independently, so about 0.8 x 0.75 = 60 percent
        // of the pictures have both.
        list.Quad(unit(random) < 0.8f ? &opaque : &translucent, {at(-hw, hh), at(hw, hh), at(hw, -hh), at(-hw, -hh)}, 0,
                  0, 1, 1, tint, clipped, clip);
    }
    return list;
}

int DifferingPixels(const DrawList& list) {
    const std::vector<Color32> expected = ThroughSdl(list);
    auto renderer = Renderer::Offscreen(W, H);
    renderer->Draw(list, Color::Black());
    auto shot = renderer->ReadPixels();
    int differing = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // The renderer's shot is opaque and y up, so alpha is forced to 255 and rows are
            // reversed: SDL row 0 is compared with shot row 199.
            Color32 want = expected[static_cast<std::size_t>(y) * W + x];
            want.a = 255;
            differing += !(shot->GetPixel(x, H - 1 - y) == want);
        }
    return differing;
}

}  // namespace

TEST(SoftwareRaster, TurnedPicturesMatchSdlPixelForPixel) {
    // Red rises by 7 per column up to 252 and green by 11 per row up to 242, without wrapping, so
    // sampling a neighbouring texel by mistake changes the colour.
    Texture opaque(37, 23), translucent(16, 16, {200, 100, 50, 120});
    for (int py = 0; py < opaque.Height(); ++py)
        for (int px = 0; px < opaque.Width(); ++px)
            opaque.SetPixel(px, py,
                            {static_cast<std::uint8_t>(px * 7), static_cast<std::uint8_t>(py * 11),
                             static_cast<std::uint8_t>((px * 5 + py * 3) & 255), 255});
    for (unsigned seed = 1; seed <= 4; ++seed) {
        EXPECT_EQ(DifferingPixels(TurnedPictures(seed, opaque, translucent)), 0) << "seed " << seed;
    }
}

TEST(SoftwareRaster, SolidAndOneTexelQuadsMatchSdlPixelForPixel) {
    Fixture fixture;
    for (unsigned seed = 1; seed <= 8; ++seed) {
        const DrawList list = fixture.RandomQuads(seed);
        const std::vector<Color32> expected = ThroughSdl(list);
        auto renderer = Renderer::Offscreen(W, H);
        renderer->Draw(list, Color::Black());
        auto shot = renderer->ReadPixels();  // y up, opaque
        int differing = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                Color32 want = expected[static_cast<std::size_t>(y) * W + x];
                want.a = 255;
                const Color32 got = shot->GetPixel(x, H - 1 - y);
                // The count goes up for every mismatch, but only the first is described, which
                // keeps a broken frame from flooding the log.
                if (!(got == want) && ++differing == 1)
                    ADD_FAILURE() << "first at (" << x << ", " << y << "): SDL " << int(want.r) << " " << int(want.g)
                                  << " " << int(want.b) << ", ours " << int(got.r) << " " << int(got.g) << " "
                                  << int(got.b);
            }
        EXPECT_EQ(differing, 0) << "seed " << seed;
    }
}

// Frames that repeat their first batches start from the kept pixels; what
// changes after them, in them or in a texture they show must still come out
// as a fresh renderer draws it.
TEST(SoftwareRaster, FramesRepeatingTheirFirstBatchesDrawWhatAFreshRendererDraws) {
    Fixture fixture;
    Texture picture(2, 2, {90, 160, 220, 180});
    const DrawList base = fixture.RandomQuads(5);
    auto withPicture = [&](const DrawList& list, float x) {
        DrawList out = list;
        out.Quad(&picture, {{x, 150}, {x + 60, 150}, {x + 60, 90}, {x, 90}}, 0, 0, 1, 1, Color::White(), false, {});
        return out;
    };
    DrawList movedFirst = base;
    // The first six vertices are the leftmost gradient strip, so this changes the very start of
    // the frame while every later quad stays put.
    for (int i = 0; i < 6; ++i) movedFirst.vertices[i].x += 3;

    auto renderer = Renderer::Offscreen(W, H);
    struct Step {
        const char* what;
        DrawList list;
        // An alpha of 0 means no repaint, so a step cannot ask for a fully transparent texel.
        Color32 repaint{};
    };
    // The order matters: the reused renderer meets each step with whatever it kept from the one
    // before.
    const Step steps[] = {
        {"first frame", withPicture(base, 10)},
        {"the same again", withPicture(base, 10)},
        {"the last batch moved", withPicture(base, 40)},
        {"and moved again", withPicture(base, 70)},
        {"the texture of the last batch repainted", withPicture(base, 70), {250, 20, 20, 200}},
        {"the first batch moved", withPicture(movedFirst, 70)},
        {"the first batch back", withPicture(base, 70)},
        {"the same again", withPicture(base, 70)},
        {"the texture repainted again", withPicture(base, 70), {20, 250, 20, 120}},
    };
    for (const Step& step : steps) {
        // The repaint comes before both draws, so the fresh renderer sees the same texel, and it
        // lasts into the later steps.
        if (step.repaint.a) picture.SetPixel(1, 1, step.repaint);
        renderer->Draw(step.list, Color::Black());
        auto fresh = Renderer::Offscreen(W, H);
        fresh->Draw(step.list, Color::Black());
        auto got = renderer->ReadPixels(), want = fresh->ReadPixels();
        int differing = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) differing += !(got->GetPixel(x, y) == want->GetPixel(x, y));
        EXPECT_EQ(differing, 0) << step.what;
    }
}
