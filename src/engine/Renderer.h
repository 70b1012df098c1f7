#pragma once
// Draws a frame's draw list through SDL_Renderer and reads the pixels back.
// One class for both backends: a window's renderer, or the software renderer
// on an off-screen surface (headless: no window, pixel-stable output).

#include <cstdint>
#include <memory>

#include "engine/DrawList.h"
#include "engine/FramePrefixCache.h"
#include "engine/Math.h"

struct SDL_Renderer;
struct SDL_Window;
struct SDL_Surface;
struct SDL_Texture;
struct SDL_Rect;

namespace Lumavell::Engine {

class Texture;

class Renderer {
public:
    // A renderer for the window (driver chosen by SDL_RENDER_DRIVER, vsync on).
    static std::unique_ptr<Renderer> ForWindow(SDL_Window* window);
    // The software renderer on a surface of this size.
    static std::unique_ptr<Renderer> Offscreen(int width, int height);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void Draw(const DrawList& list, Color clear);
    void Present();
    // The pixels last drawn (before Present for a window), as a texture (y up).
    std::shared_ptr<Texture> ReadPixels();
    Vec2 OutputSize() const;
    SDL_Renderer* Handle() const { return renderer_; }

private:
    Renderer(SDL_Renderer* renderer, SDL_Surface* surface, SDL_Window* window);
    void DrawSoftware(const DrawList& list, const DrawBatch& batch, SDL_Texture* texture);
    bool BlendSolidQuad(const Vertex* quad, const DrawBatch& batch);
    bool BlitOpaqueTriangle(const Vertex* triangle, const DrawBatch& batch, const Texture& texture);
    bool BlendSolid(const SDL_Rect& covered, const DrawBatch& batch, const std::uint8_t (&colour)[3],
                    std::uint8_t alpha, bool stretch);
    SDL_Surface* Target() const;
    SDL_Renderer* renderer_;
    SDL_Surface* surface_;  // the off-screen target, or null for a window
    SDL_Window* window_;    // the window drawn into, or null off-screen
    bool software_ = false;
    FramePrefixCache prefix_;
};

}  // namespace Lumavell::Engine
