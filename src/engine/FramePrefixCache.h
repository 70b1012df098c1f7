#pragma once
// Keeps the pixels of a frame's first batches when they come again unchanged:
// a game screen starts with the same background and lanes frame after frame,
// and on the software renderer those full-screen layers cost more than all
// the rest. A frame whose leading batches (textures by revision, clip, every
// vertex) and clear colour equal the previous frame's starts from the pixels
// kept after them instead of clearing and drawing them again. Only prefixes
// that cover at least the target's area are kept, so a copy never costs more
// than the drawing it saves. Steady frames allocate nothing.

#include <cstdint>
#include <vector>

#include "engine/DrawList.h"

struct SDL_Surface;

namespace Lumavell::Engine {

class FramePrefixCache {
public:
    // At the start of a frame on `target`: restores the kept pixels when they
    // are this frame's first batches and returns how many batches they hold;
    // 0 when the frame starts from the clear colour.
    int Begin(const DrawList& list, Color clear, SDL_Surface* target);
    // The batch before which the surface should be kept (call Keep then), or -1.
    int KeepBefore() const { return keepBefore_; }
    void Keep(SDL_Surface* target);
    // Remembers this frame's list for the next frame's comparison.
    void End(const DrawList& list, Color clear);
    void Invalidate() { keptBatches_ = 0; }

private:
    struct BatchKey {
        std::uint64_t revision = 0;
        int filter = 0;
        bool clipped = false;
        ClipRect clip;
        int count = 0;
        friend bool operator==(const BatchKey&, const BatchKey&) = default;
    };
    static BatchKey KeyOf(const DrawBatch& b);
    int CommonPrefix(const DrawList& list, Color clear) const;
    bool SameTarget(const SDL_Surface* target) const;

    std::vector<BatchKey> batches_;  // the previous frame's
    std::vector<Vertex> vertices_;
    std::vector<int> firsts_;
    Color clear_{};
    bool hasPrevious_ = false;

    std::vector<std::uint8_t> pixels_;  // kept rows, target pitch apart
    int keptBatches_ = 0;
    int keepBefore_ = -1;
    const void* targetPixels_ = nullptr;
    int targetW_ = 0, targetH_ = 0, targetPitch_ = 0;
    std::uint32_t targetFormat_ = 0;
};

}  // namespace Lumavell::Engine
