#pragma once
// A button: clicked by a press and release over it. Its target graphic
// (by default the node's own) is tinted while pressed or not interactable.

#include "engine/Widget.h"
#include "toolkit/Event.h"

namespace Lumavell::Engine {

class Button : public Widget {
public:
    Uif::Event<> onClick;
    Node* targetGraphic = nullptr;  // null: the button's own node
    Color normalTint = Color::White();
    Color pressedTint{0.78f, 0.78f, 0.78f, 1};
    Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};

    std::unique_ptr<Widget> Clone() const override { return CloneWidget(*this); }
    void Remap(const NodeMap& map) override;
    void OnClick(const PointerEvent&) override { onClick.Invoke(); }
    void Update(float) override;
    // What a click does, for code and tests that press it without a touch.
    void Click() {
        if (IsInteractable()) onClick.Invoke();
    }
};

// Tints a node's graphic by a widget's state; shared by the pressable widgets.
void ApplyStateTint(Node* target, const Widget& w, Color normal, Color pressed, Color disabled);

}  // namespace Lumavell::Engine
