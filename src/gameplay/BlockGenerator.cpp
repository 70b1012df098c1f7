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
    const std::int32_t touchCount = std::clamp(maxTouchCount, 1, MAX_TOUCH_COUNT);
    touches.assign(static_cast<std::size_t>(touchCount), VirtualTouch{});
    for (std::int32_t i = 0; i < touchCount; ++i) touches[static_cast<std::size_t>(i)].index = i;
    noteLanes.assign(static_cast<std::size_t>(std::max(LaneCountInUse(), 0)), nullptr);
    minMatchingTouchIndex.assign(static_cast<std::size_t>(touchCount), -1);
}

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
    if (static_cast<std::int64_t>(laneX.size()) < LaneCountInUse()) {
        throw std::invalid_argument("Block generator: " + std::to_string(laneX.size()) + " lane centres for " +
                                    std::to_string(LaneCountInUse()) + " lanes");
    }
    Reset();

    sortedNotes.clear();
    for (const Sequence* sequence : sequences) {
        if (sequence == nullptr) continue;
        for (const Note& note : sequence->notes) sortedNotes.push_back(&note);
    }
    // Stable, so notes equal in both keys keep the order of their sequences.
    std::stable_sort(sortedNotes.begin(), sortedNotes.end(), [](const Note* a, const Note* b) {
        if (a->start != b->start) return a->start < b->start;
        return a->channel < b->channel;
    });
    blocks.reserve(sortedNotes.size());
    backgroundNotes.reserve(sortedNotes.size());

    batchNotes.clear();
    std::int32_t batch = 0;
    float batchStart = 0;
    for (const Note* note : sortedNotes) {
        if (!batchNotes.empty() && note->startSeconds > batchStart + blockCoalesceSeconds) {
            GenerateBlockBatch(batch, batchNotes);
            ++batch;
            batchNotes.clear();
        }
        if (batchNotes.empty()) batchStart = note->startSeconds;
        batchNotes.push_back(note);
    }
    if (!batchNotes.empty()) GenerateBlockBatch(batch, batchNotes);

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
        const std::int32_t lane = note->note % lanes;
        const Note*& slot = noteLanes[static_cast<std::size_t>(lane)];
        if (slot == nullptr) {
            slot = note;
        } else if (slot->note < note->note) {
            backgroundNotes.push_back(slot);
            slot = note;
        } else {
            backgroundNotes.push_back(note);
        }
    }

    batchBlocks.clear();
    for (std::int32_t lane = 0; lane < lanes; ++lane) {
        const Note*& slot = noteLanes[static_cast<std::size_t>(lane)];
        if (slot == nullptr) continue;
        BlockInfo info;
        info.note = slot;
        info.batch = batch;
        info.lane = lane;
        info.x = laneX[static_cast<std::size_t>(lane)];
        batchBlocks.push_back(info);
        slot = nullptr;
    }

    std::stable_sort(batchBlocks.begin(), batchBlocks.end(),
                     [](const BlockInfo& a, const BlockInfo& b) { return a.note->note > b.note->note; });
    while (static_cast<std::int32_t>(batchBlocks.size()) > TouchCount()) {
        backgroundNotes.push_back(batchBlocks.back().note);
        batchBlocks.pop_back();
    }
    std::stable_sort(batchBlocks.begin(), batchBlocks.end(),
                     [](const BlockInfo& a, const BlockInfo& b) { return a.x < b.x; });

    FindOptimalMatchings(batchBlocks);
    for (std::size_t i = 0; i < batchBlocks.size(); ++i) {
        // Positions that are no numbers (a NaN block width) match no finger at
        // any cost; such a block takes the finger of its place in the batch,
        // so it never names a finger that does not exist.
        const std::int32_t matched = minMatchingTouchIndex[i];
        batchBlocks[i].touchIndex = matched >= 0 && static_cast<std::size_t>(matched) < touches.size()
                                        ? matched
                                        : static_cast<std::int32_t>(i % touches.size());
    }

    std::stable_sort(batchBlocks.begin(), batchBlocks.end(),
                     [](const BlockInfo& a, const BlockInfo& b) { return a.note->start < b.note->start; });

    for (BlockInfo& block : batchBlocks) {
        VirtualTouch& touch = touches[static_cast<std::size_t>(block.touchIndex)];
        const float start = block.note->startSeconds;
        const float duration = block.note->durationSeconds;
        block.type = duration <= instantBlockSeconds ? BlockType::INSTANT
                     : duration <= shortBlockSeconds ? BlockType::SHORT
                                                     : BlockType::LONG;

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
        if (touch.holdingNote != nullptr) {
            if (start < touch.holdingNote->endSeconds) {
                block.type = BlockType::INSTANT;
            } else {
                touch.holdingNote = nullptr;
            }
        }
        if (start - touch.lastPressSeconds < minTapInterval) {
            block.type = BlockType::INSTANT;
        } else if (block.type == BlockType::LONG) {
            touch.holdingNote = block.note;
        }
        touch.isFree = false;
        touch.lastPressSeconds = start;
        touch.lastPressBlock = static_cast<std::int32_t>(blocks.size());
        touch.lastPressX = block.x;
        blocks.push_back(block);
    }
}

void SingleLaneBlockGenerator::FindOptimalMatchings(std::span<BlockInfo> batch) {
    fingerX.clear();
    for (const VirtualTouch& touch : touches) fingerX.push_back(touch.lastPressX);
    blockX.clear();
    for (const BlockInfo& block : batch) blockX.push_back(block.x);
    minCost = matcher.Match(fingerX, blockX, std::span(minMatchingTouchIndex).first(batch.size()));
}

}  // namespace Lumavell::Levels::Gameplay
