#pragma once
// A vertical scroll view: the content (a child anchored to the top of the
// viewport) moves with drags and the mouse wheel, keeps moving with inertia
// after a fling, and stays within its range. Position 0 shows the top;
// the normalised position is 1 at the top and 0 at the bottom.

#include "engine/Widget.h"
#include "toolkit/Event.h"

namespace Lumavell::Engine {

class ScrollView : public Widget {
public:
    Uif::Event<Vec2> onValueChanged;  // the normalised position (x is always 0)
    Node* content = nullptr;
    Node* viewport = nullptr;  // null: the scroll view's own node
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept after one second
    float scrollSensitivity = 40;     // canvas units per wheel notch

    float Velocity() const { return velocity_; }
    void StopMovement() { velocity_ = 0; }
    // Content offset from the top, in canvas units (0 .. ScrollRange()).
    float Position() const;
    void SetPosition(float y);
    float ScrollRange() const;
    float VerticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float v);

    std::unique_ptr<Widget> Clone() const override { return CloneWidget(*this); }
    void Remap(const NodeMap& map) override;
    bool TakesPress() const override { return false; }
    bool TakesDrag() const override { return true; }
    void OnBeginDrag(const PointerEvent&) override;
    void OnDrag(const PointerEvent& e) override;
    void OnEndDrag(const PointerEvent&) override { dragging_ = false; }
    void OnScroll(Vec2 wheel) override;
    void Update(float dt) override;

private:
    Node* Viewport() const { return viewport ? viewport : node; }
    void Move(float y);  // clamped to the range of the last layout
    bool dragging_ = false;
    float dragDelta_ = 0;
    float velocity_ = 0;
    float lastReported_ = -1;
};

}  // namespace Lumavell::Engine
