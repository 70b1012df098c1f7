/*
 * Links a named property of a target component to one of a self component, converting each value
 * to the receiving side's type. Start looks up the target's property and, for a two-way binding,
 * also self's; it then registers with a TwoWayBindable target and copies the target's value to
 * self. Later, SetTargetValue writes towards the target, BackPropagateValue and PullSelfValue
 * towards self. Bindable and binding hold raw pointers to each other, so each destructor removes
 * the other's.
 */
#include "toolkit/MemberBinding.h"

#include "toolkit/Log.h"

namespace Uif::Binding {

TwoWayBindable::~TwoWayBindable() {
    for (auto& [name, binding] : bindingDict) {
        if (binding != nullptr && binding->registeredWith_ == this) binding->registeredWith_ = nullptr;
    }
}

void TwoWayBindable::AddBinding(const std::string& name, MemberBinding& binding) {
    auto it = bindingDict.find(name);
    // A replaced binding leaves the dictionary, so this object's destructor could no longer reach
    // it to clear its pointer back here.
    if (it != bindingDict.end() && it->second != &binding && it->second->registeredWith_ == this) {
        it->second->registeredWith_ = nullptr;
    }
    bindingDict[name] = &binding;
    binding.registeredWith_ = this;
}

void TwoWayBindable::RemoveBinding(const std::string& name, const MemberBinding& binding) {
    auto it = bindingDict.find(name);
    // The name may belong to a newer binding by now, and that one must stay.
    if (it != bindingDict.end() && it->second == &binding) bindingDict.erase(it);
}

void TwoWayBindable::BackPropagateValue(const std::string& name, const PropertyValue& value) {
    auto it = bindingDict.find(name);
    if (it != bindingDict.end()) it->second->SetSelfValue(value);
}

MemberBinding::~MemberBinding() {
    if (registeredWith_ != nullptr) registeredWith_->RemoveBinding(targetMemberName, *this);
}

// One secret side is enough to mask the logged value, since it passes between both.
bool MemberBinding::IsSecret() const {
    return (Target() != nullptr && Target()->secret) || (Self() != nullptr && Self()->secret);
}

void MemberBinding::Start() {
    PropertyRegistry* target = targetComponent.Get();
    targetMember = target != nullptr ? target->FindProperty(targetMemberName) : nullptr;
    if (targetMember == nullptr) Systemf::Log::Warning("MemberBinding: no member \"" + targetMemberName + "\"");
    if (!isTwoWay) return;
    PropertyRegistry* self = selfComponent.Get();
    selfMember = self != nullptr ? self->FindProperty(selfMemberName) : nullptr;
    if (selfMember == nullptr) Systemf::Log::Warning("MemberBinding: no member \"" + selfMemberName + "\"");
    if (auto* bindable = dynamic_cast<TwoWayBindable*>(target)) bindable->AddBinding(targetMemberName, *this);
    if (isEnabled && targetMember != nullptr && selfMember != nullptr) {
        // Disabled meanwhile, so the control's own change event, raised by this
        // write, does not write the value back to the page.
        isEnabled = false;
        // Restores the flag even if the conversion or the setter throws; otherwise the binding
        // would stay disabled.
        struct Reenable {
            bool& flag;
            ~Reenable() { flag = true; }
        } reenable{isEnabled};
        selfMember->set(ConvertProperty(targetMember->get(), selfMember->type));
    }
}

void MemberBinding::SetTargetValue(const PropertyValue& value) {
    Property* target = Target();
    if (!isEnabled || target == nullptr) return;
    Systemf::Log::Info(IsSecret() ? std::string("SetTarget ***") : "SetTarget " + PropertyText(value));
    target->set(ConvertProperty(value, target->type));
}

// SetSelfValue checks isEnabled, so a disabled binding still logs the pull but writes nothing.
void MemberBinding::PullSelfValue() {
    Property* target = Target();
    if (!isTwoWay || target == nullptr) return;
    PropertyValue value = target->get();
    Systemf::Log::Info(IsSecret() ? std::string("pull ***") : "pull " + PropertyText(value));
    SetSelfValue(value);
}

void MemberBinding::SetSelfValue(const PropertyValue& value) {
    Property* self = Self();
    if (!isEnabled || self == nullptr) return;
    self->set(ConvertProperty(value, self->type));
}

}  // namespace Uif::Binding
