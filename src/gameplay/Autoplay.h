#pragma once
// A built-in player that hits every block when it reaches the judge line:
// each frame, between the manager's GenerateBlocks and UpdateBlocks, it takes
// the place of the player's touches. Long blocks are held to their end (the
// manager completes them). A play it touches is never uploaded; the level
// shows that autoplay is on.

#include <cstdint>
#include <vector>

#include "gameplay/OneOnlyGameplayManagerV2.h"
#include "gameplay/Scoring.h"

namespace Lumavell::Levels::Gameplay {

class AutoplayPlayer {
public:
    // Finger ids above the engine's touches and the keys (100 + lane).
    static constexpr std::int32_t FINGER_ID_START = 1000;

    AutoplayPlayer(OneOnlyGameplayManagerV2& manager, ScoringManager& scoring);

    void Play();

private:
    OneOnlyGameplayManagerV2& manager_;
    ScoringManager& scoring_;
    std::int32_t nextFingerId_ = FINGER_ID_START;
};

}  // namespace Lumavell::Levels::Gameplay
