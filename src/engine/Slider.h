#pragma once
// A horizontal slider from minValue (left) to maxValue (right). Pressing or
// dragging sets the value under the touch; the fill and handle follow it.

#include "engine/Widget.h"
#include "toolkit/Event.h"

namespace Lumavell::Engine {

class Slider : public Widget {
public:
    Uif::Event<float> onValueChanged;
    float minValue = 0, maxValue = 1;
    bool wholeNumbers = false;
    Node* fillRect = nullptr;    // stretched from the left to the value
    Node* handleRect = nullptr;  // anchored at the value
    Node* targetGraphic = nullptr;
    Color normalTint = Color::White();
    Color pressedTint{0.78f, 0.78f, 0.78f, 1};
    Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};

    float Value() const { return value_; }
    void SetValue(float v);  // clamped (and rounded for whole numbers); raises onValueChanged when it changes
    void SetValueWithoutNotify(float v);
    float NormalizedValue() const;

    std::unique_ptr<Widget> Clone() const override { return CloneWidget(*this); }
    void Remap(const NodeMap& map) override;
    bool TakesDrag() const override { return true; }
    void OnPointerDown(const PointerEvent& e) override { SetFromPointer(e.position); }
    void OnDrag(const PointerEvent& e) override { SetFromPointer(e.position); }
    void Update(float) override;

private:
    float Clamp(float v) const;
    void SetFromPointer(Vec2 canvas);
    float value_ = 0;
};

}  // namespace Lumavell::Engine
