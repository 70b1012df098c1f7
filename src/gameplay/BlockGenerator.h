#pragma once
// Turns the notes of the player's tracks into a chart that a few imagined
// fingers could play: notes close in time form batches, each lane takes one
// note per batch, each batch has at most one block per finger, and fingers are
// assigned so they move as little as possible, no faster than a set speed.
// Notes left out are handed back as background notes.

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "gameplay/BlockInfo.h"
#include "gameplay/FingerMatching.h"

namespace Lumavell::Levels::Gameplay {

class SingleLaneBlockGenerator {
public:
    // Key numbers are 0-127, so no lane beyond these could ever hold a note;
    // the clamps keep a wild setting from allocating without end.
    static constexpr std::int32_t MAX_LANE_COUNT = 128;
    static constexpr std::int32_t MAX_TOUCH_COUNT = 128;

    struct VirtualTouch {
        std::int32_t index = 0;
        bool isFree = true;
        const Note* holdingNote = nullptr;
        float lastPressSeconds = std::numeric_limits<float>::lowest();
        float lastPressX = 0;
        std::int32_t lastPressBlock = -1;  // chart position, -1 when none
    };

    std::int32_t maxTouchCount = 2;
    std::int32_t laneCount = 0;
    std::vector<float> laneX;
    float minTapInterval = 0;
    float cooldownSeconds = 2;
    float maxTouchMoveVelocity = 400;
    float blockCoalesceSeconds = 0.1f;
    float instantBlockSeconds = 0;
    float shortBlockSeconds = 0;

    std::vector<BlockInfo> blocks;
    std::vector<const Note*> backgroundNotes;

    // Builds the chart; `blocks` and `backgroundNotes` hold the result until
    // the next call. Throws std::invalid_argument when the lane settings
    // cannot place a block (no lanes, or fewer lane centres than lanes).
    const std::vector<BlockInfo>& GenerateBlocks(std::span<const Sequence* const> sequences);
    const std::vector<BlockInfo>& GenerateBlocks(const std::vector<Sequence>& sequences);

    void Reset();

    // The finger count in use: maxTouchCount clamped to 1..MAX_TOUCH_COUNT.
    std::int32_t TouchCount() const { return static_cast<std::int32_t>(touches_.size()); }
    std::span<const VirtualTouch> Touches() const { return touches_; }

private:
    void GenerateBlockBatch(std::int32_t batch, std::span<const Note* const> notes);
    void FindOptimalMatchings(std::span<BlockInfo> batch);

    std::int32_t LaneCountInUse() const;

    std::vector<BlockInfo> batchBlocks_;
    std::vector<VirtualTouch> touches_;
    std::vector<const Note*> noteLanes_;
    std::vector<const Note*> sortedNotes_;
    std::vector<const Note*> batchNotes_;
    std::vector<float> fingerX_;
    std::vector<float> blockX_;
    FingerMatcher matcher_;
    std::vector<std::int32_t> minMatchingTouchIndex_;
    float minCost_ = 0;
};

}  // namespace Lumavell::Levels::Gameplay
