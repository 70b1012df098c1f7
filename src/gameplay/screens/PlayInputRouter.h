#pragma once
// Takes the frame's touches and keys to the manager: a finger that first
// pressed a control (the pause button) belongs to the control until it
// lifts; in keyboard mode each lane's key acts as a finger on that lane. On
// resume it says which fingers and keys are still down, since the ones lifted
// while paused never sent their release.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/Input.h"
#include "engine/KeyCode.h"
#include "engine/Scene.h"
#include "gameplay/GameplaySession.h"
#include "gameplay/GameplaySettings.h"
#include "gameplay/IGameplayManager.h"

namespace Lumavell::Levels::Gameplay {

class PlayInputRouter {
public:
    // The input and scene outlive the router.
    PlayInputRouter(const Engine::Input& input, const Engine::Scene& scene);

    // The lanes' keys, in lane order; a name the engine does not know is a
    // key that never goes down.
    void SetKeyLanes(std::span<const KeyLane> keyLanes);

    // Each press and release goes with its event's tick on the play's clock.
    void RouteTouches(IGameplayManager& manager, const GameplaySession& clock);
    void RouteKeys(IGameplayManager& manager, const GameplaySession& clock);

    // The manager's ids of the fingers and lane keys down now.
    std::span<const std::int32_t> HeldIds();

private:
    const Engine::Input& input_;
    const Engine::Scene& scene_;
    std::vector<KeyLane> keyLanes_;
    std::vector<Engine::KeyCode> laneKeys_;  // by key lane
    std::vector<std::int32_t> heldIds_;      // scratch for HeldIds
    std::vector<std::int32_t> uiFingers_;    // fingers that pressed a control
};

}  // namespace Lumavell::Levels::Gameplay
