#pragma once
// What one frame draws: textured, tinted triangles in screen pixels (y down,
// as the renderer takes them), grouped into batches of one texture and one
// clip rectangle. Reused from frame to frame, so steady frames allocate nothing.

#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace Lumavell::Engine {

class Texture;

// Laid out like SDL_Vertex.
struct Vertex {
    float x, y;
    std::uint8_t r, g, b, a;
    float u, v;
};

struct ClipRect {
    int x = 0, y = 0, w = 0, h = 0;  // pixels, y down
    friend bool operator==(ClipRect, ClipRect) = default;
};

struct DrawBatch {
    Texture* texture = nullptr;
    bool clipped = false;
    ClipRect clip;
    int first = 0, count = 0;  // vertices
};

class DrawList {
public:
    std::vector<Vertex> vertices;
    std::vector<DrawBatch> batches;

    void Clear() {
        vertices.clear();
        batches.clear();
    }
    // Corners in order: bottom-left, bottom-right, top-right, top-left (pixels);
    // uv likewise (renderer convention, v down).
    void Quad(Texture* texture, const Vec2 (&corners)[4], float u0, float v0, float u1, float v1, Color color,
              bool clipped, ClipRect clip);
};

}  // namespace Lumavell::Engine
