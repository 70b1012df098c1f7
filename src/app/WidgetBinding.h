#pragma once
// A control of the engine bound to a named property of a page: the control's
// change event writes the page's property; a two-way binding also copies the
// property into the control when made, on Pull, and when the page
// back-propagates a change it made by code.
//
//   WidgetBinding volume(driver.Widget<Slider>("Canvas/Volume"), page, "volume", true);
//
// The control's value member is "value" for sliders and drop-downs, "isOn"
// for toggles and "text" for text inputs (a secret when it is a password
// field). Destroy the binding before the control's node.

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/Dropdown.h"
#include "engine/Slider.h"
#include "engine/TextInput.h"
#include "engine/Toggle.h"
#include "toolkit/MemberBinding.h"

namespace Lumavell {

class WidgetBinding {
public:
    template <class W>
        requires(std::is_same_v<W, Engine::Slider> || std::is_same_v<W, Engine::Toggle> ||
                 std::is_same_v<W, Engine::Dropdown> || std::is_same_v<W, Engine::TextInput>)
    WidgetBinding(W& widget, Uif::Binding::PropertyRegistry& page, std::string memberName, bool twoWay,
                  Uif::Binding::Secret secret = Uif::Binding::Secret::No) {
        using Uif::Binding::PropertyValue;
        auto& event = widget.onValueChanged;
        if constexpr (std::is_same_v<W, Engine::Slider>) {
            self.AddProperty<float>("value", [&widget] { return widget.Value(); },
                                    [&widget](float v) { widget.SetValue(v); }, secret);
            binding.selfMemberName = "value";
        } else if constexpr (std::is_same_v<W, Engine::Toggle>) {
            self.AddProperty<bool>("isOn", [&widget] { return widget.IsOn(); },
                                   [&widget](bool v) { widget.SetIsOn(v); }, secret);
            binding.selfMemberName = "isOn";
        } else if constexpr (std::is_same_v<W, Engine::Dropdown>) {
            self.AddProperty<std::int32_t>("value", [&widget] { return widget.Value(); },
                                           [&widget](std::int32_t v) { widget.SetValue(v); }, secret);
            binding.selfMemberName = "value";
        } else {
            if (widget.password) secret = Uif::Binding::Secret::Yes;
            self.AddProperty<std::string>("text", [&widget] { return widget.Text(); },
                                          [&widget](std::string v) { widget.SetText(std::move(v)); }, secret);
            binding.selfMemberName = "text";
        }
        binding.selfComponent = &self;
        binding.targetComponent = &page;
        binding.targetMemberName = std::move(memberName);
        binding.isTwoWay = twoWay;
        subscription_ = event.Subscribe([this](auto value) { binding.SetTargetValue(PropertyValue(value)); });
        unsubscribe_ = [&event, id = subscription_] { event.Unsubscribe(id); };
        binding.Start();
    }
    ~WidgetBinding() {
        if (unsubscribe_) unsubscribe_();
    }
    WidgetBinding(const WidgetBinding&) = delete;
    WidgetBinding& operator=(const WidgetBinding&) = delete;

    void Pull() { binding.PullSelfValue(); }

    // Declared before the binding, which refers to it.
    Uif::Binding::PropertyRegistry self;
    Uif::Binding::MemberBinding binding;

private:
    int subscription_ = 0;
    std::function<void()> unsubscribe_;
};

}  // namespace Lumavell
