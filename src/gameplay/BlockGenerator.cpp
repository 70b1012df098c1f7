/*
 * Turns note sequences into blocks, each with a lane, an x, a virtual finger and a type; notes
 * that get no block end up in backgroundNotes. The notes are sorted by start and cut into batches
 * of nearly simultaneous ones; each batch is thinned out, matched to fingers and appended to
 * blocks. touches_ carries every finger's last place, press time and held note from one batch to
 * the next, so batches must run in time order after a Reset. The returned list is a member that
 * the next run clears.
 */
#include "gameplay/BlockGenerator.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace Lumavell::Levels::Gameplay {

std::int32_t SingleLaneBlockGenerator::LaneCountInUse() const { return std::min(laneCount, MAX_LANE_COUNT); }

void SingleLaneBlockGenerator::Reset() {
    blocks.clear();
    backgroundNotes.clear();
    // At least one finger exists, which the remainder by touches_.size() in GenerateBlockBatch
    // relies on.
    const std::int32_t touchCount = std::clamp(maxTouchCount, 1, MAX_TOUCH_COUNT);
    touches_.assign(static_cast<std::size_t>(touchCount), VirtualTouch{});
    for (std::int32_t i = 0; i < touchCount; ++i) touches_[static_cast<std::size_t>(i)].index = i;
    // A negative count would become a huge size, hence the floor of 0; GenerateBlocks refuses
    // counts below 1 before it gets here.
    noteLanes_.assign(static_cast<std::size_t>(std::max(LaneCountInUse(), 0)), nullptr);
    minMatchingTouchIndex_.assign(static_cast<std::size_t>(touchCount), -1);
}

// Only the pointer list is temporary: blocks and backgroundNotes keep pointers to the caller's
// notes, so the sequences must outlive the results and stay unmoved.
const std::vector<BlockInfo>& SingleLaneBlockGenerator::GenerateBlocks(const std::vector<Sequence>& sequences) {
    std::vector<const Sequence*> pointers;
    pointers.reserve(sequences.size());
    for (const Sequence& sequence : sequences) pointers.push_back(&sequence);
    return GenerateBlocks(std::span<const Sequence* const>(pointers));
}

const std::vector<BlockInfo>& SingleLaneBlockGenerator::GenerateBlocks(std::span<const Sequence* const> sequences) {
    if (laneCount < 1) {
        throw std::invalid_argument("Block generator: laneCount " + std::to_string(laneCount) + " leaves no lane");
    }
    // Spare centres are ignored, but too few would make the batch step read past the end of laneX.
    if (static_cast<std::int64_t>(laneX.size()) < LaneCountInUse()) {
        throw std::invalid_argument("Block generator: " + std::to_string(laneX.size()) + " lane centres for " +
                                    std::to_string(LaneCountInUse()) + " lanes");
    }
    Reset();

    sortedNotes_.clear();
    for (const Sequence* sequence : sequences) {
        if (sequence == nullptr) continue;
        for (const Note& note : sequence->notes) sortedNotes_.push_back(&note);
    }
    // Stable, so notes equal in both keys keep the order of their sequences.
    std::stable_sort(sortedNotes_.begin(), sortedNotes_.end(), [](const Note* a, const Note* b) {
        if (a->start != b->start) return a->start < b->start;
        return a->channel < b->channel;
    });
    blocks.reserve(sortedNotes_.size());
    backgroundNotes.reserve(sortedNotes_.size());

    batchNotes_.clear();
    std::int32_t batch = 0;
    float batchStart = 0;
    for (const Note* note : sortedNotes_) {
        // The window is measured from the batch's first note and does not slide. With 0.05 s,
        // starts at 1.00, 1.04 and 1.08 give one batch of two and a new one from 1.08.
        if (!batchNotes_.empty() && note->startSeconds > batchStart + blockCoalesceSeconds) {
            GenerateBlockBatch(batch, batchNotes_);
            ++batch;
            batchNotes_.clear();
        }
        if (batchNotes_.empty()) batchStart = note->startSeconds;
        batchNotes_.push_back(note);
    }
    // The last batch has no later note to close it.
    if (!batchNotes_.empty()) GenerateBlockBatch(batch, batchNotes_);

    // Notes were added in the order they were rejected, which within a batch is not the order of
    // time.
    std::stable_sort(backgroundNotes.begin(), backgroundNotes.end(), [](const Note* a, const Note* b) {
        if (a->start != b->start) return a->start < b->start;
        return a->note < b->note;
    });
    return blocks;
}

void SingleLaneBlockGenerator::GenerateBlockBatch(std::int32_t batch, std::span<const Note* const> notes) {
    const std::int32_t lanes = LaneCountInUse();
    // Each lane keeps the highest note of the batch that falls on it, the first of equal ones.
    for (const Note* note : notes) {
        // With 4 lanes, notes 60 and 64 both fall on lane 0: 64 gets the block and 60 goes to the
        // background.
        const std::int32_t lane = note->note % lanes;
        const Note*& slot = noteLanes_[static_cast<std::size_t>(lane)];
        if (slot == nullptr) {
            slot = note;
        } else if (slot->note < note->note) {
            backgroundNotes.push_back(slot);
            slot = note;
        } else {
            backgroundNotes.push_back(note);
        }
    }

    batchBlocks_.clear();
    for (std::int32_t lane = 0; lane < lanes; ++lane) {
        const Note*& slot = noteLanes_[static_cast<std::size_t>(lane)];
        if (slot == nullptr) continue;
        BlockInfo info;
        info.note = slot;
        info.batch = batch;
        info.lane = lane;
        info.x = laneX[static_cast<std::size_t>(lane)];
        batchBlocks_.push_back(info);
        // Leaves the lane table empty for the next batch.
        slot = nullptr;
    }

    // Highest first, so the loop below drops the lowest notes when there are more blocks than
    // fingers; of equal notes the one in the higher lane goes first.
    std::stable_sort(batchBlocks_.begin(), batchBlocks_.end(),
                     [](const BlockInfo& a, const BlockInfo& b) { return a.note->note > b.note->note; });
    while (static_cast<std::int32_t>(batchBlocks_.size()) > TouchCount()) {
        backgroundNotes.push_back(batchBlocks_.back().note);
        batchBlocks_.pop_back();
    }
    std::stable_sort(batchBlocks_.begin(), batchBlocks_.end(),
                     [](const BlockInfo& a, const BlockInfo& b) { return a.x < b.x; });

    // Entry i of the result belongs to batchBlocks_[i], so the batch must keep its order until the
    // fingers are copied over.
    FindOptimalMatchings(batchBlocks_);
    for (std::size_t i = 0; i < batchBlocks_.size(); ++i) {
        // Positions that are no numbers (a NaN block width) match no finger at
        // any cost; such a block takes the finger of its place in the batch,
        // so it never names a finger that does not exist.
        const std::int32_t matched = minMatchingTouchIndex_[i];
        batchBlocks_[i].touchIndex = matched >= 0 && static_cast<std::size_t>(matched) < touches_.size()
                                         ? matched
                                         : static_cast<std::int32_t>(i % touches_.size());
    }

    // Back to time order, as the finger state below measures from the previous press and blocks is
    // filled in this order.
    std::stable_sort(batchBlocks_.begin(), batchBlocks_.end(),
                     [](const BlockInfo& a, const BlockInfo& b) { return a.note->start < b.note->start; });

    for (BlockInfo& block : batchBlocks_) {
        VirtualTouch& touch = touches_[static_cast<std::size_t>(block.touchIndex)];
        const float start = block.note->startSeconds;
        const float duration = block.note->durationSeconds;
        block.type = duration <= instantBlockSeconds ? BlockType::INSTANT
                     : duration <= shortBlockSeconds ? BlockType::SHORT
                                                     : BlockType::LONG;

        // A finger that holds nothing and has rested longer than the cooldown starts afresh,
        // without a link. Otherwise the block is linked to the finger's previous one and pulled
        // within reach: at velocity 2 and 0.5 s after a press at x 0, a block at 3 moves to 1. Its
        // lane stays the same. A held note is released only further down, so the first block after
        // a long one is still linked.
        if (!touch.isFree) {
            if (touch.holdingNote == nullptr && start > touch.lastPressSeconds + cooldownSeconds) {
                touch.isFree = true;
                touch.lastPressBlock = -1;
            } else {
                block.prev = touch.lastPressBlock;
                const float reach = maxTouchMoveVelocity * (start - touch.lastPressSeconds);
                if (std::fabs(block.x - touch.lastPressX) > reach) {
                    block.x = block.x > touch.lastPressX ? touch.lastPressX + reach : touch.lastPressX - reach;
                }
            }
        }
        // A block that starts while the finger's long note still sounds becomes INSTANT, and the
        // hold goes on for the blocks after it.
        if (touch.holdingNote != nullptr) {
            if (start < touch.holdingNote->endSeconds) {
                block.type = BlockType::INSTANT;
            } else {
                touch.holdingNote = nullptr;
            }
        }
        // Presses too close together become INSTANT whatever their length; only a block that is
        // still LONG here makes the finger hold.
        if (start - touch.lastPressSeconds < minTapInterval) {
            block.type = BlockType::INSTANT;
        } else if (block.type == BlockType::LONG) {
            touch.holdingNote = block.note;
        }
        touch.isFree = false;
        touch.lastPressSeconds = start;
        // The index this block gets from the push_back below, so it must be read before it; later
        // blocks use it as `prev`.
        touch.lastPressBlock = static_cast<std::int32_t>(blocks.size());
        // The x after the pull, so the next reach and the next matching start from where the block
        // really lies.
        touch.lastPressX = block.x;
        blocks.push_back(block);
    }
}

// Matches the fingers' last positions to the blocks' x and writes one finger index per block into
// the front of minMatchingTouchIndex_. That array has one entry per finger, so the batch must be
// cut to the finger count before this call.
void SingleLaneBlockGenerator::FindOptimalMatchings(std::span<BlockInfo> batch) {
    fingerX_.clear();
    for (const VirtualTouch& touch : touches_) fingerX_.push_back(touch.lastPressX);
    blockX_.clear();
    for (const BlockInfo& block : batch) blockX_.push_back(block.x);
    minCost_ = matcher_.Match(fingerX_, blockX_, std::span(minMatchingTouchIndex_).first(batch.size()));
}

}  // namespace Lumavell::Levels::Gameplay
