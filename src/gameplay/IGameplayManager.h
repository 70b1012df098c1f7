#pragma once
// The gameplay level talks to the manager only through this. Each frame,
// after advancing the clock: GenerateBlocks, then every touch and key, then
// UpdateBlocks; then the view draws the live blocks and connectors.

#include <cstdint>
#include <span>

#include "gameplay/Block.h"
#include "gameplay/IGameplayLevel.h"

namespace Lumavell::Levels::Gameplay {

class IGameplayManager {
public:
    virtual ~IGameplayManager() = default;

    virtual void Init(IGameplayLevel& level) = 0;
    virtual void GenerateBlocks() = 0;
    virtual void UpdateBlocks() = 0;
    virtual void ProcessTouchDown(std::int32_t id, float x, float y) = 0;
    virtual void ProcessTouchUp(std::int32_t id, float x, float y) = 0;
    virtual void ProcessTouchHold(std::int32_t id, float x, float y) = 0;
    virtual void ProcessLaneDown(std::int32_t id, std::int32_t lane) = 0;
    virtual void ProcessLaneUp(std::int32_t id, std::int32_t lane) = 0;
    virtual void ProcessLaneHold(std::int32_t id, std::int32_t lane) = 0;
    // The game tick at which the input calls that follow happened (the
    // event's own time on the game clock, at or before the frame's tick).
    // UpdateBlocks returns input to the frame's tick.
    virtual void SetInputTicks(float ticks) = 0;

    // On resume: holds whose finger or key is no longer down (lifted while
    // paused, so no up event reached the manager) are released now.
    virtual void ReleaseHoldsExcept(std::span<const std::int32_t> fingersStillDown) = 0;

    // The live records, by pool position 0 .. count - 1, for the view to draw.
    // Positions change when a record is freed; read them after UpdateBlocks.
    virtual std::int32_t BlockCount() const = 0;
    virtual const Block& BlockAt(std::int32_t position) const = 0;
    virtual std::int32_t ConnectCount() const = 0;
    virtual const Connect& ConnectAt(std::int32_t position) const = 0;
};

}  // namespace Lumavell::Levels::Gameplay
