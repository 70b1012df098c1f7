/*
 * Tints pressable widgets by their state and keeps toggles and their groups consistent. A toggle
 * and its group hold raw pointers to each other, so SetGroup and both destructors keep the two
 * sides matched. A toggle that turns on reports to its group through NotifyOn, which turns the
 * others off. Copied toggles get their node pointers and their group in Remap.
 */
#include "engine/Button.h"

#include "engine/Toggle.h"

namespace Lumavell::Engine {

void ApplyStateTint(Node* target, const Widget& w, Color normal, Color pressed, Color disabled) {
    if (!target) target = w.node;
    if (!target) return;
    Graphic* g = target->GetGraphic();
    if (!g) return;
    // Not interactable wins over pressed, so a widget disabled in the middle of a press shows the
    // disabled tint.
    g->stateTint = !w.IsInteractable() ? disabled : w.IsPressed() ? pressed : normal;
}

namespace {
// A node missing from the map lies outside the copied tree, so the pointer to it is kept.
Node* Mapped(const NodeMap& map, Node* n) {
    if (!n) return n;
    auto it = map.find(n);
    return it == map.end() ? n : it->second;
}
}  // namespace

void Button::Remap(const NodeMap& map) { targetGraphic = Mapped(map, targetGraphic); }

void Button::Update(float) { ApplyStateTint(targetGraphic, *this, normalTint, pressedTint, disabledTint); }

Toggle::Toggle(const Toggle& other)
    : Widget(other),
      onValueChanged(other.onValueChanged),
      graphic(other.graphic),
      targetGraphic(other.targetGraphic),
      normalTint(other.normalTint),
      pressedTint(other.pressedTint),
      disabledTint(other.disabledTint),
      isOn_(other.isOn_) {
    // The copy joins the group only once it knows where it lives (Remap).
    pendingGroup_ = other.group_;
}

Toggle::~Toggle() { SetGroup(nullptr); }

void Toggle::Remap(const NodeMap& map) {
    graphic = Mapped(map, graphic);
    targetGraphic = Mapped(map, targetGraphic);
    ToggleGroup* group = pendingGroup_;
    pendingGroup_ = nullptr;
    // If the group's node was copied too, the toggle joins the group on the copied node; otherwise
    // it joins the original's own group.
    if (group && group->node) {
        if (Node* n = Mapped(map, group->node); n && n->Get<ToggleGroup>()) group = n->Get<ToggleGroup>();
        SetGroup(group);
    }
}

void Toggle::SetGroup(ToggleGroup* group) {
    if (group_ == group) return;
    if (group_) std::erase(group_->toggles_, this);
    group_ = group;
    if (group_) {
        group_->toggles_.push_back(this);
        // Joining while on turns off the group's other toggles, with their change events.
        if (isOn_) group_->NotifyOn(this);
    }
}

// isOn_ changes before the group hears of it. The group answers with SetIsOn(false) on the others,
// and switching off does not call NotifyOn, so the calls cannot circle.
void Toggle::Set(bool on, bool notify) {
    if (isOn_ == on) return;
    isOn_ = on;
    if (graphic) graphic->SetActive(on);
    if (on && group_) group_->NotifyOn(this);
    if (notify) onValueChanged.Invoke(on);
}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::Click() {
    if (!IsInteractable()) return;
    // Without allowSwitchOff, a click on the toggle that is on does nothing, so clicks cannot
    // leave the group empty.
    if (isOn_ && group_ && !group_->allowSwitchOff) return;
    SetIsOn(!isOn_);
}

void Toggle::Update(float) {
    if (graphic && graphic->Active() != isOn_) graphic->SetActive(isOn_);
    ApplyStateTint(targetGraphic, *this, normalTint, pressedTint, disabledTint);
}

ToggleGroup::~ToggleGroup() {
    // Clears the back pointers, or a toggle that outlives the group would later erase itself from
    // a destroyed list.
    for (Toggle* t : toggles_) t->group_ = nullptr;
}

Toggle* ToggleGroup::ActiveToggle() const {
    for (Toggle* t : toggles_)
        if (t->IsOn()) return t;
    return nullptr;
}

void ToggleGroup::SetAllTogglesOff() {
    // Loops over a copy because change handlers may make toggles join or leave, which alters
    // toggles_. allowSwitchOff is not consulted here.
    for (Toggle* t : std::vector<Toggle*>(toggles_)) t->SetIsOn(false);
}

void ToggleGroup::NotifyOn(Toggle* on) {
    for (Toggle* t : std::vector<Toggle*>(toggles_))
        if (t != on && t->IsOn()) t->SetIsOn(false);
}

}  // namespace Lumavell::Engine
