/*
 * Turns the frame's touches and lane keys into calls on the manager, setting the input tick before
 * each so that it carries the time of the event rather than of the frame. Fingers that start on a
 * control are remembered across frames in uiFingers_ and kept from the manager. SetKeyLanes fills
 * two parallel vectors that RouteKeys and HeldIds walk with one index.
 */
#include "gameplay/screens/PlayInputRouter.h"

#include <algorithm>

namespace Lumavell::Levels::Gameplay {

using Engine::TouchPhase;

PlayInputRouter::PlayInputRouter(const Engine::Input& in, const Engine::Scene& sc) : input_(in), scene_(sc) {
    // Held for the whole play, so routing allocates nothing.
    heldIds_.reserve(64);
    uiFingers_.reserve(16);
}

void PlayInputRouter::SetKeyLanes(std::span<const KeyLane> lanes) {
    keyLanes_.assign(lanes.begin(), lanes.end());
    laneKeys_.clear();
    for (const KeyLane& lane : keyLanes_) {
        // An unknown name still takes a slot, as None; skipping it would pair every later key with
        // the wrong lane.
        laneKeys_.push_back(Engine::KeyCodeFromName(lane.key).value_or(Engine::KeyCode::None));
    }
}

void PlayInputRouter::RouteTouches(IGameplayManager& manager, const GameplaySession& clock) {
    for (const Engine::Touch& touch : input_.Touches()) {
        const Engine::Vec2 p = scene_.ScreenToCanvas(touch.position);
        auto ui = std::find(uiFingers_.begin(), uiFingers_.end(), touch.fingerId);
        if (touch.phase == TouchPhase::Began && ui == uiFingers_.end() && scene_.HitTest(p) != nullptr) {
            // The push may reallocate and invalidate `ui`, so the loop moves on without touching
            // it again.
            uiFingers_.push_back(touch.fingerId);
            continue;
        }
        if (ui != uiFingers_.end()) {
            // The release itself is withheld from the manager too; forgetting the id lets a later
            // touch that reuses it play normally.
            if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) uiFingers_.erase(ui);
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
    for (std::size_t i = 0; i < laneKeys_.size(); ++i) {
        const Engine::KeyCode key = laneKeys_[i];
        const KeyLane& lane = keyLanes_[i];
        manager.SetInputTicks(clock.TicksAt(input_.KeyTime(key)));
        // A key gives at most one call per frame, and a press or release takes precedence over a
        // hold.
        if (input_.GetKeyDown(key)) {
            manager.ProcessLaneDown(lane.touchId, lane.lane);
        } else if (input_.GetKeyUp(key)) {
            manager.ProcessLaneUp(lane.touchId, lane.lane);
        } else if (input_.GetKey(key)) {
            manager.ProcessLaneHold(lane.touchId, lane.lane);
        }
    }
}

// The returned span views heldIds_, so the next call overwrites it and it must not outlive the
// router.
std::span<const std::int32_t> PlayInputRouter::HeldIds() {
    heldIds_.clear();
    for (const Engine::Touch& touch : input_.Touches()) {
        if (touch.phase != TouchPhase::Ended && touch.phase != TouchPhase::Canceled) heldIds_.push_back(touch.fingerId);
    }
    for (std::size_t i = 0; i < laneKeys_.size(); ++i) {
        if (input_.GetKey(laneKeys_[i])) heldIds_.push_back(keyLanes_[i].touchId);
    }
    return heldIds_;
}

}  // namespace Lumavell::Levels::Gameplay
