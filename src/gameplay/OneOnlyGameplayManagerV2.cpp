/*
 * Runs the falling blocks of a play: it spawns them from the generated chart ahead of the music,
 * moves them to the judgment line, and turns touches, keys and missed blocks into calls on the
 * scoring manager. Init must come first, as it sets the level and clock pointers the rest reads.
 * Touches are matched to live blocks in the pool by time and lane position; UpdateBlocks then
 * places what is left and frees what has run out. Input has to be handled before UpdateBlocks in a
 * frame, because that call drops the input time and moves previousTicks_ on.
 */
#include "gameplay/OneOnlyGameplayManagerV2.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "toolkit/Easing.h"

namespace Lumavell::Levels::Gameplay {

namespace {

// A spread that stays finite for settings of 0: no look-ahead or grace means
// the block is already at the end of that stretch.
float Progress(float span, float length) {
    // The negated test also sends a NaN length here, which length <= 0 would let through to the
    // division.
    if (!(length > 0)) return 1.0f;
    return std::clamp(span / length, 0.0f, 1.0f);
}

// Creates the pool's items up front so that frames never allocate for them.
template <class T>
void Prewarm(Systemf::ActiveFreeContainer<T>& container, std::size_t count) {
    container.Reserve(count);
    // The new items are all kept in use until the count is reached. If each were freed at once,
    // the pool would hand out the same one again and ItemCount would not grow.
    std::vector<T*> created;
    created.reserve(count);
    while (container.ItemCount() < count) created.push_back(&container.CreateOrReuseItem());
    for (std::size_t i = created.size(); i-- > 0;) container.FreeItem(*created[i]);
}

}  // namespace

OneOnlyGameplayManagerV2::OneOnlyGameplayManagerV2(ScoringManager& scoringManager) : scoring_(scoringManager) {}

// Converts by the length of one tick: a latency of 0.1 s at 0.002 s per tick is 50 ticks. A clock
// without a usable tick length, or a latency that is not finite, counts as no latency, so
// positions stay finite.
float OneOnlyGameplayManagerV2::LatencyTicks() const {
    const float secondsPerTick = clock_->ToSeconds(1);
    const float seconds = latency.TotalSeconds();
    if (!(secondsPerTick > 0) || !std::isfinite(seconds)) return 0;
    return seconds / secondsPerTick;
}

float OneOnlyGameplayManagerV2::Now() const { return clock_->Ticks() - LatencyTicks(); }

// Like Now(), but taken at the moment of the input when SetInputTicks has given one, so a judgment
// does not depend on how late in the frame the input is handled.
float OneOnlyGameplayManagerV2::InputNow() const {
    return (hasInputTicks_ ? inputTicks_ : clock_->Ticks()) - LatencyTicks();
}

void OneOnlyGameplayManagerV2::SetInputTicks(float ticks) {
    // An input cannot come after the frame that delivers it.
    inputTicks_ = std::min(ticks, clock_->Ticks());
    hasInputTicks_ = std::isfinite(ticks);
}

void OneOnlyGameplayManagerV2::Init(IGameplayLevel& gameplayLevel) {
    level_ = &gameplayLevel;
    clock_ = &level_->Clock();

    // The lane layout divides by laneCount - 1; key numbers never reach past 127.
    laneCount = std::clamp(laneCount, 2, SingleLaneBlockGenerator::MAX_LANE_COUNT);
    cacheHeight = level_->CanvasHeight() - judgeHeight;
    blockScaling = blockWidth / 100;
    generator.laneCount = laneCount;
    generator.laneX.resize(static_cast<std::size_t>(laneCount));
    // Puts the blocks of the outer lanes flush with the canvas edges: a canvas 1920 wide with
    // blocks of 120 and 7 lanes gives a spacing of 300 and centres at 60, 360 and so on up to
    // 1860.
    const float spacing = (level_->CanvasWidth() - blockWidth) / static_cast<float>(laneCount - 1);
    for (std::int32_t i = 0; i < laneCount; ++i) {
        generator.laneX[static_cast<std::size_t>(i)] = blockWidth / 2 + spacing * static_cast<float>(i);
    }

    const float ticksPerBeat = level_->TicksPerBeat();
    cacheTicks = std::max(cacheBeats * ticksPerBeat, 0.0f);
    graceTicks = std::max(graceBeats * ticksPerBeat, 0.0f);
    blockJudgingHalfWidth = blockJudgingWidth * 0.5f;
    // Starts a full look-ahead before tick 0, so a block at tick 0 still has its whole approach to
    // travel. previousTicks_ is worked out from the clock and therefore has to be set after this.
    clock_->SetTicks(-cacheTicks);
    previousTicks_ = Now();
    hasInputTicks_ = false;
    fingers_.clear();
    fingers_.reserve(32);

    generator.GenerateBlocks(level_->GameSequences());
    level_->AddBackgroundNotes(generator.backgroundNotes);
    blockInfoIndex_ = 0;

    // Warm the pools so frames do not allocate: a screenful of blocks rarely
    // passes a few hundred.
    const std::size_t chartSize = generator.blocks.size();
    Prewarm(blockContainer_, std::min<std::size_t>(chartSize, 512));
    Prewarm(connectContainer_, std::min<std::size_t>(chartSize, 512));
    holdingBlockDict_.clear();
    holdingBlockDict_.reserve(64);
    // Two for each block, since a long block is judged at its start and again at its end.
    scoring_.ReserveJudgments(chartSize * 2);
}

// Maps a tick to a height in two eased stretches that meet at the judgment line: from the canvas
// top down to judgeHeight over cacheTicks, then from judgeHeight to 0 over graceTicks. With a
// linear curve, judgeHeight 200, cacheHeight 800 and cacheTicks 960, a tick 480 ahead of now lies
// at 600.
float OneOnlyGameplayManagerV2::GetY(float tick) const {
    const float now = Now();
    if (tick > now) {
        return judgeHeight + cacheHeight * Uif::Es::Calc(cacheEsType, Progress(tick - now, cacheTicks));
    }
    return judgeHeight - judgeHeight * Uif::Es::Calc(graceEsType, Progress(now - tick, graceTicks));
}

// Positive means early. A target at tick 1000 touched at heard tick 950, with 0.002 s per tick,
// gives 0.1 s before judgeTimeOffset is taken off.
float OneOnlyGameplayManagerV2::GetOffsetInSeconds(float targetTicks) const {
    return clock_->ToSeconds(targetTicks - InputNow()) - judgeTimeOffset;
}

Color OneOnlyGameplayManagerV2::ColorOf(BlockType type) const {
    switch (type) {
        case BlockType::INSTANT: return instantColor;
        case BlockType::SHORT: return shortColor;
        case BlockType::LONG: return longColor;
    }
    return shortColor;
}

// A reused item still carries the values of an earlier block, so the hold state must be reset
// here. Skin and position follow in SpawnBatch.
Block& OneOnlyGameplayManagerV2::AddBlock(const BlockInfo& info, std::int32_t chartIndex) {
    Block& block = blockContainer_.CreateOrReuseItem();
    block.chartIndex = chartIndex;
    block.prevChartIndex = info.prev;
    block.active = true;
    block.type = info.type;
    block.note = info.note;
    block.end = static_cast<float>(info.note->end);
    block.batch = info.batch;
    block.lane = info.lane;
    block.x = info.x;
    block.holdingFingerId = -1;
    block.holdingOffset = 0;
    block.holdingX = info.x;
    block.color = ColorOf(info.type);
    return block;
}

void OneOnlyGameplayManagerV2::FreeBlock(Block& block) {
    block.active = false;
    blockContainer_.FreeItem(block);
}

void OneOnlyGameplayManagerV2::PlaceBlock(Block& block) {
    const float startTick = static_cast<float>(block.note->start);
    if (block.type != BlockType::LONG) {
        block.posX = block.x;
        block.posY = GetY(startTick);
        block.tailY = block.posY;
        return;
    }
    const bool held = block.holdingFingerId != -1;
    block.posX = held ? block.holdingX : block.x;
    // A held head stays on the line while the tail goes on falling, so the block shortens until
    // its end arrives.
    block.posY = held ? judgeHeight : GetY(startTick);
    block.tailY = GetY(block.end);
}

void OneOnlyGameplayManagerV2::GenerateConnect(std::string_view skinName, const Block& from, const Block& to) {
    if (!level_->View().HasSkin(skinName)) return;
    Connect& connect = connectContainer_.CreateOrReuseItem();
    connect.skinName = skinName;
    connect.color = skinName == SkinNames::BLOCK_INSTANT_CONNECT ? instantColor : shortColor;
    connect.startX = from.x;
    connect.startTick = static_cast<float>(from.note->start);
    connect.endX = to.x;
    connect.endTick = static_cast<float>(to.note->start);
    connect.posX = connect.startX;
    connect.posY = GetY(connect.startTick);
    connect.height = 0;
    connect.rotation = 0;
}

void OneOnlyGameplayManagerV2::GenerateBlocks() {
    const auto& chart = generator.blocks;
    const auto chartSize = static_cast<std::int32_t>(chart.size());
    if (blockInfoIndex_ >= chartSize) return;
    const float now = Now();
    // Testing the next entry alone is enough only while the chart is in order of start.
    if (now + cacheTicks < static_cast<float>(chart[static_cast<std::size_t>(blockInfoIndex_)].note->start)) return;
    SpawnBatch();
    // One batch a frame spreads the work, but a slow frame rate must not let
    // spawning fall behind the music: batches already halfway down come too.
    while (blockInfoIndex_ < chartSize &&
           static_cast<float>(chart[static_cast<std::size_t>(blockInfoIndex_)].note->start) <=
               now + cacheTicks * 0.5f) {
        SpawnBatch();
    }
}

void OneOnlyGameplayManagerV2::SpawnBatch() {
    const auto& chart = generator.blocks;
    const auto chartSize = static_cast<std::int32_t>(chart.size());
    const std::int32_t batch = chart[static_cast<std::size_t>(blockInfoIndex_)].batch;
    Block* leftmost = nullptr;
    Block* rightmost = nullptr;
    IGameplayView& view = level_->View();
    while (blockInfoIndex_ < chartSize && chart[static_cast<std::size_t>(blockInfoIndex_)].batch == batch) {
        const BlockInfo& info = chart[static_cast<std::size_t>(blockInfoIndex_)];
        Block& block = AddBlock(info, blockInfoIndex_);
        ++blockInfoIndex_;
        if (leftmost == nullptr || block.x < leftmost->x) leftmost = &block;
        if (rightmost == nullptr || block.x > rightmost->x) rightmost = &block;

        switch (block.type) {
            case BlockType::SHORT: block.skinName = SkinNames::BLOCK_SHORT; break;
            case BlockType::LONG: block.skinName = SkinNames::BLOCK_LONG_START; break;
            case BlockType::INSTANT: {
                block.skinName = SkinNames::BLOCK_INSTANT;
                if (info.prev < 0 || !generateInstantConnect) break;
                const BlockInfo& prev = chart[static_cast<std::size_t>(info.prev)];
                // The predecessor is looked for among the live blocks because it may have been
                // collected or missed already; then no connector is made and the plain skin stays.
                for (std::int32_t i = blockContainer_.FirstFreeItemIndex(); i-- > 0;) {
                    const Block& other = blockContainer_.ItemAt(i);
                    if (&other == &block || other.batch != prev.batch || other.lane != prev.lane) continue;
                    if (other.type == BlockType::INSTANT &&
                        info.note->startSeconds - other.note->startSeconds <= maxInstantConnectSeconds) {
                        GenerateConnect(SkinNames::BLOCK_INSTANT_CONNECT, other, block);
                        if (view.HasSkin(SkinNames::BLOCK_INSTANT_INNER))
                            block.skinName = SkinNames::BLOCK_INSTANT_INNER;
                    }
                    break;
                }
                break;
            }
        }
        // Placed at once so a touch in this frame sees where the block really is.
        PlaceBlock(block);
    }
    // A batch of one block, or with all its blocks at the same x, leaves both pointers on the same
    // block and gets no connector.
    if (leftmost != rightmost && generateShortConnect) {
        GenerateConnect(SkinNames::BLOCK_SHORT_CONNECT, *leftmost, *rightmost);
    }
}

void OneOnlyGameplayManagerV2::UpdateBlocks() {
    const float now = Now();
    // i does not move on after a block is freed: its place then holds another live block or lies
    // past the last one, and a step forward would skip that block.
    for (std::int32_t i = 0; i < blockContainer_.FirstFreeItemIndex();) {
        Block& block = blockContainer_.ItemAt(i);
        const float startTick = static_cast<float>(block.note->start);
        if (block.type != BlockType::LONG) {
            if (now - graceTicks > startTick) {
                scoring_.CountMiss();
                FreeBlock(block);
                continue;
            }
            PlaceBlock(block);
            ++i;
            continue;
        }
        const bool held = block.holdingFingerId != -1;
        // A hold that completes in the same frame its block would be missed
        // (a long frame) was held to the end: it completes.
        if (held && now >= block.end) {
            std::erase_if(holdingBlockDict_, [&](const auto& entry) { return entry.second == &block; });
            block.holdingFingerId = -1;
            // Automatic, so no judgeTimeOffset; a finger held through the end
            // of a long frame completed the note on time.
            const float late = clock_->ToSeconds(now - block.end);
            for (Finger& finger : fingers_) {
                if (finger.id == block.holdingFingerId) finger.lastChartIndex = block.chartIndex;
            }
            scoring_.CountScoreForBlock(late <= scoring_.perfectTiming ? -late : 0.0f, block, true, true);
            level_->StopNote(*block.note);
            FreeBlock(block);
            continue;
        }
        // A held block has been completed above by this time, so only a long block without a
        // finger is missed here. The grace counts from its end, so it can stay in view well after
        // its start is out of reach.
        if (block.end < now - graceTicks) {
            scoring_.CountMiss();
            FreeBlock(block);
            continue;
        }
        PlaceBlock(block);
        ++i;
    }

    for (std::int32_t i = 0; i < connectContainer_.FirstFreeItemIndex();) {
        Connect& connect = connectContainer_.ItemAt(i);
        if (now >= connect.startTick && now >= connect.endTick) {
            connectContainer_.FreeItem(connect);
            continue;
        }
        const float ys = GetY(connect.startTick);
        const float ye = GetY(connect.endTick);
        connect.posX = connect.startX;
        connect.posY = ys;
        connect.height = std::hypot(connect.endX - connect.startX, ye - ys);
        // 0 degrees is straight up and a lean to the right is negative; the factor turns radians
        // into degrees. From (100, 200) to (400, 600) the height is 500 and the rotation about
        // -36.9.
        connect.rotation = std::atan2(connect.startX - connect.endX, ye - ys) * 57.29578f;
        ++i;
    }
    // ProcessTouchHold compares against this to find blocks that crossed the line since the last
    // update. If holds were handled after this line in a frame, that stretch would be empty.
    previousTicks_ = now;
    hasInputTicks_ = false;
}

std::int32_t OneOnlyGameplayManagerV2::FindBestNote(float x, float y) const {
    // By time, not by the drawn picture: with eased approach and fall curves a
    // block past the line barely moves while the next one races down, so the
    // nearest picture is often the older block. Time is also the same at every
    // frame rate, where pictures are last frame's.
    std::int32_t best = -1;
    float bestOffset = std::numeric_limits<float>::infinity();
    float bestDistance = std::numeric_limits<float>::infinity();
    for (std::int32_t i = 0; i < blockContainer_.FirstFreeItemIndex(); ++i) {
        const Block& block = blockContainer_.ItemAt(i);
        // A block held by one finger is not for another.
        if (block.holdingFingerId != -1) continue;
        const float distance = std::fabs(block.x - x);
        if (distance > blockJudgingHalfWidth) continue;
        // The gate is the judgment's own offset, so judgeTimeOffset moves both alike.
        const float offset = std::fabs(GetOffsetInSeconds(static_cast<float>(block.note->start)));
        if (offset > scoring_.badTiming) continue;
        // Blocks that start together have equal offsets, and then the nearer one wins: a touch at
        // 340 takes the block at 300 (distance 40) over the one at 400 (distance 60).
        if (offset < bestOffset || (offset == bestOffset && distance < bestDistance)) {
            bestOffset = offset;
            bestDistance = distance;
            best = i;
        }
    }
    // This is a place in the pool, good only until a block is freed or spawned; -1 when nothing is
    // within reach.
    return best;
}

void OneOnlyGameplayManagerV2::TouchInstantBlock(Block& block, bool isHolding, float timing) {
    scoring_.CountScoreForBlock(timing, block, isHolding, false);
    // Note, x and lane are taken out before the block is freed, because a freed item can be handed
    // out again. The reference is to the note itself, not to the block's pointer, so it stays
    // usable afterwards.
    const Note& note = *block.note;
    const float x = block.x;
    const std::int32_t lane = block.lane;
    FreeBlock(block);
    level_->PlayBackgroundNote(note);
    level_->View().OnLaneFlash(lane, x, judgeHeight, BlockType::INSTANT, instantColor, 0.5f);
}

void OneOnlyGameplayManagerV2::TouchShortBlock(Block& block) {
    scoring_.CountScoreForBlock(GetOffsetInSeconds(static_cast<float>(block.note->start)), block, false, false);
    const Note& note = *block.note;
    const float x = block.x;
    const std::int32_t lane = block.lane;
    FreeBlock(block);
    level_->PlayBackgroundNote(note);
    level_->View().OnLaneFlash(lane, x, judgeHeight, BlockType::SHORT, shortColor, 0.6f);
}

void OneOnlyGameplayManagerV2::TouchLongBlock(Block& block, std::int32_t fingerId, float x) {
    block.holdingFingerId = fingerId;
    // Remembers where on the block the finger landed, so that the block does not jump under it. A
    // block at 360 touched at 340 has an offset of 20, and when the finger moves to 400 the block
    // is drawn at 420.
    block.holdingOffset = block.x - x;
    block.holdingX = block.x;
    auto entry = std::find_if(holdingBlockDict_.begin(), holdingBlockDict_.end(),
                              [&](const auto& e) { return e.first == fingerId; });
    // A finger holds one block at a time. Taking a second without letting go costs a miss for the
    // first, and its entry is reused for the new one.
    if (entry != holdingBlockDict_.end()) {
        Block* previous = entry->second;
        previous->holdingFingerId = -1;
        scoring_.CountMiss();
        FreeBlock(*previous);
        entry->second = &block;
    } else {
        holdingBlockDict_.emplace_back(fingerId, &block);
    }
    // Only the start is judged here. The end gets its own judgment, from UpdateBlocks when the
    // block is held through or from ReleaseHold when the finger lets go.
    scoring_.CountScoreForBlock(GetOffsetInSeconds(static_cast<float>(block.note->start)), block, false, false);
    level_->PlayBackgroundNote(*block.note);
    level_->StartNote(*block.note);
    level_->View().OnLaneFlash(block.lane, block.x, judgeHeight, BlockType::LONG, longColor, 0.7f);
}

void OneOnlyGameplayManagerV2::TouchBlockAt(std::int32_t position, std::int32_t fingerId, float x) {
    if (position < 0 || position >= blockContainer_.FirstFreeItemIndex()) {
        throw std::out_of_range("No live block at position " + std::to_string(position));
    }
    Block& block = blockContainer_.ItemAt(position);
    switch (block.type) {
        case BlockType::LONG: TouchLongBlock(block, fingerId, x); break;
        case BlockType::SHORT: TouchShortBlock(block); break;
        case BlockType::INSTANT:
            TouchInstantBlock(block, false, GetOffsetInSeconds(static_cast<float>(block.note->start)));
            break;
    }
}

OneOnlyGameplayManagerV2::Finger* OneOnlyGameplayManagerV2::FindFinger(std::int32_t id) {
    for (Finger& finger : fingers_) {
        if (finger.id == id) return &finger;
    }
    return nullptr;
}

bool OneOnlyGameplayManagerV2::MayCollect(const Finger* finger, const Block& block) const {
    // A finger or key down since before anything (never seen going down)
    // collects nothing: holding every key is not playing.
    if (finger == nullptr) return false;
    // The finger that took the block before this one in the chain may slide on to it without a new
    // press. The test for -1 keeps a finger that has taken nothing yet from matching a block that
    // has no predecessor.
    if (block.prevChartIndex != -1 && block.prevChartIndex == finger->lastChartIndex) return true;
    // Down once the block was already within reach: the press was meant for it.
    return clock_->ToSeconds(static_cast<float>(block.note->start) - finger->downTicks) <= scoring_.badTiming;
}

void OneOnlyGameplayManagerV2::ProcessTouchDown(std::int32_t id, float x, float y) {
    Finger* finger = FindFinger(id);
    // An id that goes down again without an up reuses its record, which is then reset, so the old
    // press and chain do not carry over.
    if (finger == nullptr) finger = &fingers_.emplace_back();
    *finger = Finger{id, InputNow(), -1};
    const std::int32_t position = FindBestNote(x, judgeHeight);
    if (position < 0) return;  // a touch that hits nothing costs nothing
    // Read before the touch, which may free the block and give its position to another.
    finger->lastChartIndex = blockContainer_.ItemAt(position).chartIndex;
    TouchBlockAt(position, id, x);
}

void OneOnlyGameplayManagerV2::ProcessTouchHold(std::int32_t id, float x, float y) {
    const float now = Now();
    Finger* finger = FindFinger(id);
    for (std::int32_t i = 0; i < blockContainer_.FirstFreeItemIndex();) {
        Block& block = blockContainer_.ItemAt(i);
        if (block.type != BlockType::INSTANT || std::fabs(block.x - x) > blockJudgingHalfWidth) {
            ++i;
            continue;
        }
        // Automatic: a resting finger meets the block as it arrives, so no
        // judgeTimeOffset. A block crossed during a long frame counts as met on time.
        const float startTick = static_cast<float>(block.note->start);
        const float late = clock_->ToSeconds(now - startTick);
        // late is negative until the block reaches the line, so a resting finger cannot collect it
        // early. The crossing test catches a block that a long frame carried past the whole
        // window.
        const bool inWindow = late >= 0 && late <= scoring_.perfectTiming;
        const bool crossedThisFrame = startTick > previousTicks_ && startTick <= now;
        if ((!inWindow && !crossedThisFrame) || !MayCollect(finger, block)) {
            ++i;
            continue;
        }
        finger->lastChartIndex = block.chartIndex;
        TouchInstantBlock(block, true, inWindow ? -late : 0.0f);
    }
    for (auto& [fingerId, block] : holdingBlockDict_) {
        if (fingerId == id) block->holdingX = block->holdingOffset + x;
    }
}

// Judges the end of a long block when its finger lets go. An end at tick 2000 released at heard
// tick 1950, with 0.002 s per tick, is 0.1 s early before judgeTimeOffset is taken off. A finger
// without a hold, or whose hold UpdateBlocks has completed, changes nothing.
void OneOnlyGameplayManagerV2::ReleaseHold(std::int32_t fingerId) {
    auto entry = std::find_if(holdingBlockDict_.begin(), holdingBlockDict_.end(),
                              [&](const auto& e) { return e.first == fingerId; });
    if (entry == holdingBlockDict_.end()) return;
    Block& block = *entry->second;
    holdingBlockDict_.erase(entry);
    block.holdingFingerId = -1;
    // A release before the note's end is judged by how early it is; the held
    // sound ends with the note's own background note.
    scoring_.CountScoreForBlock(GetOffsetInSeconds(block.end), block, false, true);
    FreeBlock(block);
}

void OneOnlyGameplayManagerV2::ProcessTouchUp(std::int32_t id, float x, float y) {
    std::erase_if(fingers_, [id](const Finger& finger) { return finger.id == id; });
    ReleaseHold(id);
}

// Treats every finger that is not listed as lifted, which clears holds whose up event did not
// arrive.
void OneOnlyGameplayManagerV2::ReleaseHoldsExcept(std::span<const std::int32_t> fingersStillDown) {
    std::erase_if(fingers_, [&](const Finger& finger) {
        return std::find(fingersStillDown.begin(), fingersStillDown.end(), finger.id) == fingersStillDown.end();
    });
    for (std::size_t i = 0; i < holdingBlockDict_.size();) {
        const std::int32_t fingerId = holdingBlockDict_[i].first;
        if (std::find(fingersStillDown.begin(), fingersStillDown.end(), fingerId) != fingersStillDown.end()) {
            ++i;
            continue;
        }
        // This erases entry i and the next one moves into its place, so i stays where it is.
        ReleaseHold(fingerId);
    }
}

void OneOnlyGameplayManagerV2::CheckLane(std::int32_t lane) const {
    if (lane < 0 || lane >= static_cast<std::int32_t>(generator.laneX.size())) {
        throw std::out_of_range("Lane " + std::to_string(lane) + " is outside the " +
                                std::to_string(generator.laneX.size()) + " lanes");
    }
}

// A key acts as a finger at the centre of its lane. Keys and touches share one set of ids, so a
// key must not use the id of a touch that is still down.
void OneOnlyGameplayManagerV2::ProcessLaneDown(std::int32_t id, std::int32_t lane) {
    CheckLane(lane);
    ProcessTouchDown(id, generator.laneX[static_cast<std::size_t>(lane)], judgeHeight);
}

// The id alone ends the hold, so the lane is neither needed nor checked.
void OneOnlyGameplayManagerV2::ProcessLaneUp(std::int32_t id, std::int32_t lane) { ProcessTouchUp(id, 0, 0); }

void OneOnlyGameplayManagerV2::ProcessLaneHold(std::int32_t id, std::int32_t lane) {
    CheckLane(lane);
    ProcessTouchHold(id, generator.laneX[static_cast<std::size_t>(lane)], judgeHeight);
}

const Block& OneOnlyGameplayManagerV2::BlockAt(std::int32_t position) const {
    if (position < 0 || position >= blockContainer_.FirstFreeItemIndex()) {
        throw std::out_of_range("No live block at position " + std::to_string(position));
    }
    return blockContainer_.ItemAt(position);
}

const Connect& OneOnlyGameplayManagerV2::ConnectAt(std::int32_t position) const {
    if (position < 0 || position >= connectContainer_.FirstFreeItemIndex()) {
        throw std::out_of_range("No live connector at position " + std::to_string(position));
    }
    return connectContainer_.ItemAt(position);
}

// Null when the finger holds nothing. The pointer is good only while the hold lasts, since the
// block then goes back to the pool.
const Block* OneOnlyGameplayManagerV2::HeldBlock(std::int32_t fingerId) const {
    for (const auto& [id, block] : holdingBlockDict_) {
        if (id == fingerId) return block;
    }
    return nullptr;
}

}  // namespace Lumavell::Levels::Gameplay
