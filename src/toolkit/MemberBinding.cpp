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
    if (it != bindingDict.end() && it->second != &binding && it->second->registeredWith_ == this) {
        it->second->registeredWith_ = nullptr;
    }
    bindingDict[name] = &binding;
    binding.registeredWith_ = this;
}

void TwoWayBindable::RemoveBinding(const std::string& name, const MemberBinding& binding) {
    auto it = bindingDict.find(name);
    if (it != bindingDict.end() && it->second == &binding) bindingDict.erase(it);
}

void TwoWayBindable::BackPropagateValue(const std::string& name, const PropertyValue& value) {
    auto it = bindingDict.find(name);
    if (it != bindingDict.end()) it->second->SetSelfValue(value);
}

MemberBinding::~MemberBinding() {
    if (registeredWith_ != nullptr) registeredWith_->RemoveBinding(targetMemberName, *this);
}

bool MemberBinding::IsSecret() const {
    return (targetMember != nullptr && targetMember->secret) || (selfMember != nullptr && selfMember->secret);
}

void MemberBinding::Start() {
    targetMember = targetComponent != nullptr ? targetComponent->FindProperty(targetMemberName) : nullptr;
    if (targetMember == nullptr) Systemf::Log::Warning("MemberBinding: no member \"" + targetMemberName + "\"");
    if (!isTwoWay) return;
    selfMember = selfComponent != nullptr ? selfComponent->FindProperty(selfMemberName) : nullptr;
    if (selfMember == nullptr) Systemf::Log::Warning("MemberBinding: no member \"" + selfMemberName + "\"");
    if (auto* bindable = dynamic_cast<TwoWayBindable*>(targetComponent)) bindable->AddBinding(targetMemberName, *this);
    if (isEnabled && targetMember != nullptr && selfMember != nullptr) {
        // Disabled meanwhile, so the control's own change event, raised by this
        // write, does not write the value back to the page.
        isEnabled = false;
        struct Reenable {
            bool& flag;
            ~Reenable() { flag = true; }
        } reenable{isEnabled};
        selfMember->set(ConvertProperty(targetMember->get(), selfMember->type));
    }
}

void MemberBinding::SetTargetValue(const PropertyValue& value) {
    if (!isEnabled || targetMember == nullptr) return;
    Systemf::Log::Info(IsSecret() ? std::string("SetTarget ***") : "SetTarget " + PropertyText(value));
    targetMember->set(ConvertProperty(value, targetMember->type));
}

void MemberBinding::PullSelfValue() {
    if (!isTwoWay || targetMember == nullptr) return;
    PropertyValue value = targetMember->get();
    Systemf::Log::Info(IsSecret() ? std::string("pull ***") : "pull " + PropertyText(value));
    SetSelfValue(value);
}

void MemberBinding::SetSelfValue(const PropertyValue& value) {
    if (!isEnabled || selfMember == nullptr) return;
    selfMember->set(ConvertProperty(value, selfMember->type));
}

}  // namespace Uif::Binding
