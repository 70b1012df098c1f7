#include "engine/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

#include "engine/Texture.h"

namespace Lumavell::Engine {

static_assert(sizeof(Vertex) == sizeof(SDL_Vertex) && offsetof(Vertex, r) == offsetof(SDL_Vertex, color) &&
              offsetof(Vertex, u) == offsetof(SDL_Vertex, tex_coord));

Renderer::Renderer(SDL_Renderer* renderer, SDL_Surface* surface) : renderer_(renderer), surface_(surface) {
    SDL_RendererInfo info;
    software_ = SDL_GetRendererInfo(renderer, &info) == 0 && info.name && std::string(info.name) == "software";
}

std::unique_ptr<Renderer> Renderer::ForWindow(SDL_Window* window) {
    SDL_Renderer* r = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!r) r = SDL_CreateRenderer(window, -1, 0);
    if (!r) throw std::runtime_error(std::string("cannot create a renderer: ") + SDL_GetError());
    SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
    return std::unique_ptr<Renderer>(new Renderer(r, nullptr));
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
    return std::unique_ptr<Renderer>(new Renderer(r, surface));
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
    auto to8 = [](float v) { return static_cast<Uint8>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.0f + 0.5f); };
    SDL_SetRenderDrawColor(renderer_, to8(clear.r), to8(clear.g), to8(clear.b), to8(clear.a));
    SDL_RenderClear(renderer_);
    bool clipping = false;
    for (const DrawBatch& b : list.batches) {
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
        bool aligned = bl.y == br.y && tl.y == tr.y && bl.x == tl.x && br.x == tr.x && bl.u == tl.u &&
                       br.u == tr.u && bl.v == br.v && tl.v == tr.v;
        bool sameColor = bl.r == tr.r && bl.g == tr.g && bl.b == tr.b && bl.a == tr.a && bl.r == tl.r &&
                         bl.a == tl.a && bl.r == br.r && bl.a == br.a;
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
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!shot) throw std::runtime_error(std::string("screen capture: ") + SDL_GetError());
    if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch) != 0) {
        SDL_FreeSurface(shot);
        throw std::runtime_error(std::string("screen capture: cannot read the renderer's pixels: ") + SDL_GetError());
    }
    auto texture = Texture::FromSurface(shot, "screen");
    SDL_FreeSurface(shot);
    // The frame is opaque even where the clear colour was not.
    for (auto& p : texture->Pixels()) p.a = 255;
    return texture;
}

}  // namespace Lumavell::Engine
