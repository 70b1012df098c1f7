#include "engine/Renderer.h"

#include <SDL.h>

#include <cstddef>
#include <stdexcept>
#include <string>

#include "engine/Texture.h"

namespace Lumavell::Engine {

static_assert(sizeof(Vertex) == sizeof(SDL_Vertex) && offsetof(Vertex, r) == offsetof(SDL_Vertex, color) &&
              offsetof(Vertex, u) == offsetof(SDL_Vertex, tex_coord));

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
        SDL_RenderGeometry(renderer_, t, reinterpret_cast<const SDL_Vertex*>(list.vertices.data() + b.first), b.count,
                           nullptr, 0);
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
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
