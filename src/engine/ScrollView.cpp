/*
 * Turns drags, wheel steps and leftover fling speed into a vertical offset kept in the content's
 * anchored position. Each of them goes through Move, which clamps against the current sizes; the
 * two setters update the layout of content and viewport first. OnDrag gathers distance, and Update
 * later turns it into a velocity, so a fling needs an Update between drag and release.
 */
#include "engine/ScrollView.h"

#include <algorithm>
#include <cmath>

namespace Lumavell::Engine {

void ScrollView::Remap(const NodeMap& map) {
    if (auto it = content ? map.find(content) : map.end(); it != map.end()) content = it->second;
    if (auto it = viewport ? map.find(viewport) : map.end(); it != map.end()) viewport = it->second;
}

float ScrollView::ScrollRange() const {
    if (!content || !Viewport()) return 0;
    // Content shorter than the viewport gives 0, not a negative range, which also keeps the bounds
    // in Move in order.
    return std::max(0.0f, content->Size().y - Viewport()->Size().y);
}

float ScrollView::Position() const { return content ? content->rect.anchoredPosition.y : 0; }

void ScrollView::SetPosition(float y) {
    // Called by code, maybe before the first frame laid the content out.
    if (content) content->UpdateLayout();
    if (Viewport()) Viewport()->UpdateLayout();
    Move(y);
}

void ScrollView::Move(float y) {
    if (!content) return;
    // std::clamp would pass NaN through, so it becomes 0 first.
    content->rect.anchoredPosition.y = std::clamp(std::isnan(y) ? 0.0f : y, 0.0f, ScrollRange());
}

float ScrollView::VerticalNormalizedPosition() const {
    float range = ScrollRange();
    return range > 0 ? 1 - Position() / range : 1;
}

void ScrollView::SetVerticalNormalizedPosition(float v) {
    if (content) content->UpdateLayout();
    if (Viewport()) Viewport()->UpdateLayout();
    Move((1 - std::clamp(v, 0.0f, 1.0f)) * ScrollRange());
    velocity_ = 0;
}

void ScrollView::OnBeginDrag(const PointerEvent&) {
    dragging_ = true;
    velocity_ = 0;
    dragDelta_ = 0;
}

void ScrollView::OnDrag(const PointerEvent& e) {
    // Dragging up moves the content up, that is further down the list.
    Move(Position() + e.delta.y);
    dragDelta_ += e.delta.y;
}

void ScrollView::OnScroll(Vec2 wheel) {
    velocity_ = 0;
    Move(Position() - wheel.y * scrollSensitivity);
}

void ScrollView::Update(float dt) {
    if (dt > 0) {
        if (dragging_) {
            // Smoothed so one jittery frame does not decide the fling.
            float current = dragDelta_ / dt;
            // At dt 0.02 the velocity goes 20% of the way to the current speed; from dt 0.1 on it
            // takes that speed over fully.
            velocity_ += (current - velocity_) * std::min(1.0f, dt * 10);
            dragDelta_ = 0;
        } else if (velocity_ != 0) {
            if (!inertia) {
                velocity_ = 0;
            } else {
                float before = Position();
                Move(before + velocity_ * dt);
                velocity_ *= std::pow(decelerationRate, dt);
                // Stops below 10 units a second, or when the step moved nothing, as at either end
                // of the range.
                if (std::fabs(velocity_) < 10 || Position() == before) velocity_ = 0;
            }
        }
    }
    float now = VerticalNormalizedPosition();
    if (now != lastReported_) {
        // lastReported_ starts at -1, so the first Update records the position and raises no
        // event.
        bool first = lastReported_ < 0;
        lastReported_ = now;
        if (!first) onValueChanged.Invoke({0, now});
    }
}

}  // namespace Lumavell::Engine
