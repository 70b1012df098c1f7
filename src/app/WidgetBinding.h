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
// field). The binding and the control's node may end in either order.

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/Dropdown.h"
#include "engine/Slider.h"
#include "engine/TextInput.h"
#include "engine/Toggle.h"
#include "toolkit/Lifetime.h"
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
        // The control may go before the binding (its node destroyed with a
        // page): from then on the binding reads defaults and writes nothing.
        Uif::WeakRef<W> control(widget);
        auto add = [&]<class T>(const char* name, auto get, auto set) {
            self.AddProperty<T>(
                name,
                [control, get] {
                    W* w = control.Get();
                    return w ? T(get(*w)) : T{};
                },
                [control, set](T v) {
                    if (W* w = control.Get()) set(*w, std::move(v));
                },
                secret);
            binding.selfMemberName = name;
        };
        if constexpr (std::is_same_v<W, Engine::Slider>) {
            add.template operator()<float>(
                "value", [](W& w) { return w.Value(); }, [](W& w, float v) { w.SetValue(v); });
        } else if constexpr (std::is_same_v<W, Engine::Toggle>) {
            add.template operator()<bool>(
                "isOn", [](W& w) { return w.IsOn(); }, [](W& w, bool v) { w.SetIsOn(v); });
        } else if constexpr (std::is_same_v<W, Engine::Dropdown>) {
            add.template operator()<std::int32_t>(
                "value", [](W& w) { return w.Value(); }, [](W& w, std::int32_t v) { w.SetValue(v); });
        } else {
            if (widget.password) secret = Uif::Binding::Secret::Yes;
            add.template operator()<std::string>(
                "text", [](W& w) { return w.Text(); }, [](W& w, std::string v) { w.SetText(std::move(v)); });
        }
        binding.selfComponent = &self;
        binding.targetComponent = &page;
        binding.targetMemberName = std::move(memberName);
        binding.isTwoWay = twoWay;
        subscription_ = widget.onValueChanged.Subscribe(
            [this](auto value) { binding.SetTargetValue(PropertyValue(value)); });
        unsubscribe_ = [control, id = subscription_] {
            if (W* w = control.Get()) w->onValueChanged.Unsubscribe(id);
        };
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
