#pragma once
// One row of lanes over the full canvas width: blocks enter at the top edge,
// fall to the judge line near the bottom and, when not hit, on to the bottom
// edge. Picks the block each touch hits, keeps holds of long blocks, counts
// misses, and spawns the chart batch by batch as it comes within look-ahead.
// Positions are canvas units, x from the left, y from the bottom; time is the
// clock's tick less the latency of the sound: blocks are drawn and touches
// judged against the time the player hears.

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "gameplay/BlockGenerator.h"
#include "gameplay/IGameplayManager.h"
#include "gameplay/LatencyCalibration.h"
#include "gameplay/Scoring.h"
#include "toolkit/ActiveFreeContainer.h"

namespace Lumavell::Levels::Gameplay {

class OneOnlyGameplayManagerV2 final : public IGameplayManager {
public:
    explicit OneOnlyGameplayManagerV2(ScoringManager& scoring);

    // Settings-derived; the level overwrites them before Init.
    bool generateShortConnect = true;
    bool generateInstantConnect = true;
    float maxInstantConnectSeconds = 0.5f;
    std::int32_t cacheEsType = 0;
    float cacheBeats = 2;
    std::int32_t graceEsType = 0;
    float graceBeats = 1;
    float judgeHeight = 80;
    float judgeThickness = 2;
    float judgeTimeOffset = 0;
    // How late the player hears the clock's time: the device's output latency
    // (set by the level) and the calibrated remainder (from the settings).
    LatencyModel latency;
    std::int32_t laneCount = 12;
    float blockWidth = 100;
    float blockJudgingWidth = 120;
    Color instantColor = UNCOLORED, shortColor = UNCOLORED, longColor = UNCOLORED;

    // Derived at Init.
    float cacheTicks = 0;
    float graceTicks = 0;
    float cacheHeight = 0;
    float blockScaling = 1;
    float blockJudgingHalfWidth = 60;

    SingleLaneBlockGenerator generator;

    void Init(IGameplayLevel& level) override;
    void GenerateBlocks() override;
    void UpdateBlocks() override;
    void ProcessTouchDown(std::int32_t id, float x, float y) override;
    void ProcessTouchUp(std::int32_t id, float x, float y) override;
    void ProcessTouchHold(std::int32_t id, float x, float y) override;
    void ProcessLaneDown(std::int32_t id, std::int32_t lane) override;
    void ProcessLaneUp(std::int32_t id, std::int32_t lane) override;
    void ProcessLaneHold(std::int32_t id, std::int32_t lane) override;
    void SetInputTicks(float ticks) override;
    void ReleaseHoldsExcept(std::span<const std::int32_t> fingersStillDown) override;
    std::int32_t BlockCount() const override { return blockContainer_.FirstFreeItemIndex(); }
    const Block& BlockAt(std::int32_t position) const override;
    std::int32_t ConnectCount() const override { return connectContainer_.FirstFreeItemIndex(); }
    const Connect& ConnectAt(std::int32_t position) const override;

    float GetY(float tick) const;
    // Seconds from the input's heard time to the target, less
    // judgeTimeOffset: positive when early.
    float GetOffsetInSeconds(float targetTicks) const;
    // Pool position of the block a touch at x would hit, or -1: among the
    // blocks in reach, the one closest in time to the touch; of equally close
    // ones the nearer in x, then the first by pool position.
    std::int32_t FindBestNote(float x, float y) const;
    // Touches the live block at `position` with finger `fingerId` as a touch
    // down would (the autoplay player chooses its blocks itself).
    void TouchBlockAt(std::int32_t position, std::int32_t fingerId, float x);

    std::span<const float> LaneX() const { return generator.laneX; }
    const std::vector<BlockInfo>& Chart() const { return generator.blocks; }
    std::int32_t ChartPosition() const { return blockInfoIndex_; }
    // Finger id of the hold on a block, or nothing.
    const Block* HeldBlock(std::int32_t fingerId) const;
    // The frame's heard time: the clock's tick less the latency.
    float Now() const;
    // The heard time of the input being processed.
    float InputNow() const;
    float LatencyTicks() const;

private:
    void SpawnBatch();
    Block& AddBlock(const BlockInfo& info, std::int32_t chartIndex);
    void FreeBlock(Block& block);
    void GenerateConnect(std::string_view skinName, const Block& from, const Block& to);
    void TouchInstantBlock(Block& block, bool isHolding, float timing);
    void TouchShortBlock(Block& block);
    void TouchLongBlock(Block& block, std::int32_t fingerId, float x);
    void ReleaseHold(std::int32_t fingerId);
    void PlaceBlock(Block& block);
    struct Finger;
    Finger* FindFinger(std::int32_t id);
    bool MayCollect(const Finger* finger, const Block& block) const;
    Color ColorOf(BlockType type) const;
    void CheckLane(std::int32_t lane) const;

    ScoringManager& scoring_;
    IGameplayLevel* level_ = nullptr;
    IGameClock* clock_ = nullptr;
    Systemf::ActiveFreeContainer<Block> blockContainer_{[] { return std::make_unique<Block>(); }};
    Systemf::ActiveFreeContainer<Connect> connectContainer_{[] { return std::make_unique<Connect>(); }};
    std::vector<std::pair<std::int32_t, Block*>> holdingBlockDict_;
    // Fingers and keys that came down during the play: a resting finger
    // collects only blocks that came due after it went down, or that continue
    // the chain of the block it last hit.
    struct Finger {
        std::int32_t id = 0;
        float downTicks = 0;               // heard time of the touch down
        std::int32_t lastChartIndex = -1;  // the block it last hit or collected
    };
    std::vector<Finger> fingers_;
    float inputTicks_ = 0;
    bool hasInputTicks_ = false;
    std::int32_t blockInfoIndex_ = 0;
    // The tick of the previous frame's update: instant blocks crossed since
    // then are still collected by a resting finger at low frame rates.
    float previousTicks_ = 0;
};

}  // namespace Lumavell::Levels::Gameplay
