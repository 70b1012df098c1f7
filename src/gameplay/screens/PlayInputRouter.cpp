#include "gameplay/screens/PlayInputRouter.h"

#include <algorithm>

namespace Lumavell::Levels::Gameplay {

using Engine::TouchPhase;

PlayInputRouter::PlayInputRouter(const Engine::Input& in, const Engine::Scene& sc) : input(in), scene(sc) {
    // Held for the whole play, so routing allocates nothing.
    heldIds.reserve(64);
    uiFingers.reserve(16);
}

void PlayInputRouter::SetKeyLanes(std::span<const KeyLane> lanes) {
    keyLanes.assign(lanes.begin(), lanes.end());
    laneKeys.clear();
    for (const KeyLane& lane : keyLanes) {
        laneKeys.push_back(Engine::KeyCodeFromName(lane.key).value_or(Engine::KeyCode::None));
    }
}

void PlayInputRouter::RouteTouches(IGameplayManager& manager, const GameplaySession& clock) {
    for (const Engine::Touch& touch : input.Touches()) {
        const Engine::Vec2 p = scene.ScreenToCanvas(touch.position);
        auto ui = std::find(uiFingers.begin(), uiFingers.end(), touch.fingerId);
        if (touch.phase == TouchPhase::Began && ui == uiFingers.end() && scene.HitTest(p) != nullptr) {
            uiFingers.push_back(touch.fingerId);
            continue;
        }
        if (ui != uiFingers.end()) {
            if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) uiFingers.erase(ui);
            continue;
        }
        manager.SetInputTicks(clock.TicksAt(touch.time));
        switch (touch.phase) {
            case TouchPhase::Began: manager.ProcessTouchDown(touch.fingerId, p.x, p.y); break;
            case TouchPhase::Ended:
            case TouchPhase::Canceled: manager.ProcessTouchUp(touch.fingerId, p.x, p.y); break;
            case TouchPhase::Moved:
            case TouchPhase::Stationary: manager.ProcessTouchHold(touch.fingerId, p.x, p.y); break;
        }
    }
}

void PlayInputRouter::RouteKeys(IGameplayManager& manager, const GameplaySession& clock) {
    for (std::size_t i = 0; i < laneKeys.size(); ++i) {
        const Engine::KeyCode key = laneKeys[i];
        const KeyLane& lane = keyLanes[i];
        manager.SetInputTicks(clock.TicksAt(input.KeyTime(key)));
        if (input.GetKeyDown(key)) {
            manager.ProcessLaneDown(lane.touchId, lane.lane);
        } else if (input.GetKeyUp(key)) {
            manager.ProcessLaneUp(lane.touchId, lane.lane);
        } else if (input.GetKey(key)) {
            manager.ProcessLaneHold(lane.touchId, lane.lane);
        }
    }
}

std::span<const std::int32_t> PlayInputRouter::HeldIds() {
    heldIds.clear();
    for (const Engine::Touch& touch : input.Touches()) {
        if (touch.phase != TouchPhase::Ended && touch.phase != TouchPhase::Canceled) heldIds.push_back(touch.fingerId);
    }
    for (std::size_t i = 0; i < laneKeys.size(); ++i) {
        if (input.GetKey(laneKeys[i])) heldIds.push_back(keyLanes[i].touchId);
    }
    return heldIds;
}

}  // namespace Lumavell::Levels::Gameplay
