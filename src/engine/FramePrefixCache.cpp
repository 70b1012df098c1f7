/*
 * Compares each frame's leading batches with the previous frame's and restores their pixels when
 * they match. A frame calls Begin, draws from the returned batch on, calls Keep on reaching the
 * batch given by KeepBefore, and finishes with End. Reuse therefore starts at the third equal
 * frame: the first is remembered, the second is kept while drawn, the third is restored.
 */
#include "engine/FramePrefixCache.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Texture.h"

namespace Lumavell::Engine {

FramePrefixCache::BatchKey FramePrefixCache::KeyOf(const DrawBatch& b) {
    BatchKey k;
    if (b.texture) {
        k.revision = b.texture->Revision();
        k.filter = b.texture->filterMode == FilterMode::Point ? 1 : 2;
    }
    k.clipped = b.clipped;
    // An unclipped batch gets an empty rectangle, so a leftover clip value cannot make two equal
    // batches differ.
    k.clip = b.clipped ? b.clip : ClipRect{};
    k.count = b.count;
    return k;
}

int FramePrefixCache::CommonPrefix(const DrawList& list, Color clear) const {
    if (!hasPrevious_ || !(clear.r == clear_.r && clear.g == clear_.g && clear.b == clear_.b && clear.a == clear_.a))
        return 0;
    const std::size_t n = std::min(list.batches.size(), batches_.size());
    std::size_t i = 0;
    for (; i < n; ++i) {
        const DrawBatch& b = list.batches[i];
        if (!(KeyOf(b) == batches_[i])) break;
        // The keys matched, so both counts are equal and the comparison stays inside the old
        // vertices. It is bytewise: 0.0 and -0.0 differ, which costs a redraw but no wrong pixels.
        if (std::memcmp(list.vertices.data() + b.first, vertices_.data() + firsts_[i],
                        sizeof(Vertex) * static_cast<std::size_t>(b.count)) != 0)
            break;
    }
    return static_cast<int>(i);
}

bool FramePrefixCache::SameTarget(const SDL_Surface* t) const {
    return t->pixels == targetPixels_ && t->w == targetW_ && t->h == targetH_ && t->pitch == targetPitch_ &&
           t->format->format == targetFormat_;
}

int FramePrefixCache::Begin(const DrawList& list, Color clear, SDL_Surface* target) {
    keepBefore_ = -1;
    if (!target || SDL_MUSTLOCK(target)) {
        keptBatches_ = 0;
        return 0;
    }
    const int common = CommonPrefix(list, clear);
    // Kept pixels hold only while all their batches are unchanged: 5 kept batches are dropped when
    // 3 match, but still used when 7 match.
    if (keptBatches_ > common || !SameTarget(target)) keptBatches_ = 0;
    if (keptBatches_ == 0 && common > 0) {
        // Worth keeping only when the prefix covers the screen at least once.
        double area = 0;
        const std::size_t end = static_cast<std::size_t>(list.batches[common - 1].first +
                                                         list.batches[common - 1].count);
        // Six vertices are taken as one quad, measured by its bounding box cut to the target.
        // Overlaps add up: two full-screen quads on 800 by 600 give 960000 against the 480000
        // needed.
        for (std::size_t q = 0; q + 6 <= end; q += 6) {
            float x0 = list.vertices[q].x, x1 = x0, y0 = list.vertices[q].y, y1 = y0;
            for (std::size_t v = q; v < q + 6; ++v) {
                x0 = std::min(x0, list.vertices[v].x), x1 = std::max(x1, list.vertices[v].x);
                y0 = std::min(y0, list.vertices[v].y), y1 = std::max(y1, list.vertices[v].y);
            }
            area += static_cast<double>(std::clamp(x1, 0.0f, static_cast<float>(target->w)) -
                                        std::clamp(x0, 0.0f, static_cast<float>(target->w))) *
                    (std::clamp(y1, 0.0f, static_cast<float>(target->h)) -
                     std::clamp(y0, 0.0f, static_cast<float>(target->h)));
        }
        if (area >= static_cast<double>(target->w) * target->h) keepBefore_ = common;
        return 0;
    }
    if (keptBatches_ == 0) return 0;
    std::memcpy(target->pixels, pixels_.data(), pixels_.size());
    return keptBatches_;
}

// Must be called when the target holds exactly the batches before KeepBefore, since that number is
// recorded as what the pixels contain. Whole rows are copied, padding included, so the pitch has
// to match on restoring.
void FramePrefixCache::Keep(SDL_Surface* target) {
    pixels_.resize(static_cast<std::size_t>(target->pitch) * target->h);
    std::memcpy(pixels_.data(), target->pixels, pixels_.size());
    keptBatches_ = keepBefore_;
    keepBefore_ = -1;
    targetPixels_ = target->pixels;
    targetW_ = target->w;
    targetH_ = target->h;
    targetPitch_ = target->pitch;
    targetFormat_ = target->format->format;
}

void FramePrefixCache::End(const DrawList& list, Color clear) {
    batches_.clear();
    firsts_.clear();
    vertices_.assign(list.vertices.begin(), list.vertices.end());
    for (const DrawBatch& b : list.batches) {
        batches_.push_back(KeyOf(b));
        firsts_.push_back(b.first);
    }
    clear_ = clear;
    hasPrevious_ = true;
}

}  // namespace Lumavell::Engine
