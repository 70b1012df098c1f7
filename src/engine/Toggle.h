#pragma once
// A toggle (check box or tab) and the group that keeps one of its toggles on.

#include <vector>

#include "engine/Widget.h"
#include "toolkit/Event.h"

namespace Lumavell::Engine {

class ToggleGroup;

class Toggle : public Widget {
public:
    Toggle() = default;
    Toggle(const Toggle& other);
    Toggle& operator=(const Toggle&) = delete;
    ~Toggle() override;

    Uif::Event<bool> onValueChanged;
    Node* graphic = nullptr;        // shown while on (a check mark)
    Node* targetGraphic = nullptr;  // tinted by state; null: the own node
    Color normalTint = Color::White();
    Color pressedTint{0.78f, 0.78f, 0.78f, 1};
    Color disabledTint{0.78f, 0.78f, 0.78f, 0.5f};

    bool IsOn() const { return isOn_; }
    void SetIsOn(bool on);  // raises onValueChanged when it changes
    void SetIsOnWithoutNotify(bool on);
    ToggleGroup* Group() const { return group_; }
    void SetGroup(ToggleGroup* group);

    std::unique_ptr<Widget> Clone() const override { return CloneWidget(*this); }
    void Remap(const NodeMap& map) override;
    void OnClick(const PointerEvent&) override { Click(); }
    void Click();
    void Update(float) override;

private:
    friend class ToggleGroup;
    void Set(bool on, bool notify);
    bool isOn_ = false;
    ToggleGroup* group_ = nullptr;
    ToggleGroup* pendingGroup_ = nullptr;  // a clone's group, joined in Remap
};

// Keeps at most one of its toggles on; with allowSwitchOff false, clicking the
// toggle that is on leaves it on.
class ToggleGroup : public Widget {
public:
    ToggleGroup() = default;
    ToggleGroup(const ToggleGroup& other) : Widget(other), allowSwitchOff(other.allowSwitchOff) {}
    ~ToggleGroup() override;

    bool allowSwitchOff = false;
    const std::vector<Toggle*>& Toggles() const { return toggles_; }
    Toggle* ActiveToggle() const;
    void SetAllTogglesOff();

    std::unique_ptr<Widget> Clone() const override { return CloneWidget(*this); }
    bool TakesPress() const override { return false; }

private:
    friend class Toggle;
    void NotifyOn(Toggle* on);
    std::vector<Toggle*> toggles_;
};

}  // namespace Lumavell::Engine
