#pragma once
// Ties a control's value to a named property of a page without code per
// control. The control's change event calls SetTargetValue; a two-way binding
// also copies the page's property into the control when it starts, on
// PullSelfValue, and whenever the page back-propagates a change it made by code.
//
//   MemberBinding b;
//   b.targetComponent = &page;            b.targetMemberName = "volume";
//   b.selfComponent = &sliderProperties;  b.selfMemberName = "value";
//   b.isTwoWay = true;
//   b.Start();
//   slider.onValueChanged = [&b](float v) { b.SetTargetValue(v); };

#include <cstdint>
#include <map>
#include <string>

#include "toolkit/Lifetime.h"
#include "toolkit/PropertyRegistry.h"

namespace Uif::Binding {

class MemberBinding;

// A page whose bindings can follow changes it makes by code.
class TwoWayBindable : public PropertyRegistry {
public:
    TwoWayBindable() = default;
    TwoWayBindable(const TwoWayBindable&) = delete;
    TwoWayBindable& operator=(const TwoWayBindable&) = delete;
    ~TwoWayBindable() override;

    // Replaces an earlier binding of that name.
    void AddBinding(const std::string& name, MemberBinding& binding);
    void RemoveBinding(const std::string& name, const MemberBinding& binding);
    // The binding registered under name, if any, receives SetSelfValue(value).
    void BackPropagateValue(const std::string& name, const PropertyValue& value);

    std::map<std::string, MemberBinding*, std::less<>> bindingDict;
};

class MemberBinding {
public:
    MemberBinding() = default;
    MemberBinding(const MemberBinding&) = delete;
    MemberBinding& operator=(const MemberBinding&) = delete;
    ~MemberBinding();

    // Resolves the members once; a name that is not found leaves the binding
    // inert (and says so in the log).
    void Start();

    // Only while enabled: logs "SetTarget <value>" and writes the target.
    void SetTargetValue(const PropertyValue& value);
    void SetTargetValueInt32(std::int32_t value) { SetTargetValue(PropertyValue(value)); }
    // Two-way only: logs "pull <value>" and copies the target into the control.
    void PullSelfValue();
    // Only while enabled: writes the control's member.
    void SetSelfValue(const PropertyValue& value);

    bool isEnabled = true;
    std::string targetMemberName;
    // Held weakly (either side may go first); the members found are used
    // only while their registry exists.
    WeakRef<PropertyRegistry> targetComponent;
    Property* targetMember = nullptr;
    bool isTwoWay = false;
    std::string selfMemberName;
    WeakRef<PropertyRegistry> selfComponent;
    Property* selfMember = nullptr;

private:
    friend class TwoWayBindable;
    bool IsSecret() const;
    Property* Target() const { return targetComponent.Get() != nullptr ? targetMember : nullptr; }
    Property* Self() const { return selfComponent.Get() != nullptr ? selfMember : nullptr; }
    TwoWayBindable* registeredWith_ = nullptr;
};

struct BindingHelper {
    static bool IntToBool(std::int32_t value) { return value != 0; }
    static std::int32_t BoolToInt(bool value) { return value ? 1 : 0; }
};

}  // namespace Uif::Binding
