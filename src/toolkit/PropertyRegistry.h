#pragma once
// Named, typed properties of an object, so that controls can be bound to
// them by name (see MemberBinding). C++ has no reflection: an object lists its
// bindable properties once, usually in its constructor:
//
//   properties.AddField("volume", config.volume);
//   properties.AddProperty<int>("difficulty", [this] { return Difficulty(); },
//                               [this](int v) { SetDifficulty(v); });
//   properties.AddField("password", password, Secret::Yes);
//
// Values cross the registry as a PropertyValue and are converted between
// numbers, booleans and text as the bound members need.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "toolkit/Lifetime.h"

namespace Uif::Binding {

enum class PropertyType { Bool, Int32, Float, Double, String };

using PropertyValue = std::variant<bool, std::int32_t, float, double, std::string>;

// A secret's value is never written to the log.
enum class Secret { No, Yes };

// The ordinary conversions: a fractional number becomes an integer by
// rounding to the nearest, halves to even; booleans are 1 and 0; non-zero is
// true; text is read and written in the invariant form ("True", "2.5").
// Throws std::invalid_argument naming the value when it does not convert.
PropertyValue ConvertProperty(const PropertyValue& value, PropertyType to);
std::string PropertyText(const PropertyValue& value);
PropertyType TypeOf(const PropertyValue& value);

struct Property {
    std::string name;
    PropertyType type = PropertyType::Int32;
    bool secret = false;
    std::function<PropertyValue()> get;
    // Receives a value already converted to `type`.
    std::function<void(const PropertyValue&)> set;
};

template <class T>
struct PropertyTraits;
template <>
struct PropertyTraits<bool> {
    static constexpr PropertyType type = PropertyType::Bool;
};
template <>
struct PropertyTraits<std::int32_t> {
    static constexpr PropertyType type = PropertyType::Int32;
};
template <>
struct PropertyTraits<float> {
    static constexpr PropertyType type = PropertyType::Float;
};
template <>
struct PropertyTraits<double> {
    static constexpr PropertyType type = PropertyType::Double;
};
template <>
struct PropertyTraits<std::string> {
    static constexpr PropertyType type = PropertyType::String;
};

template <class T>
concept PropertyValueType = std::is_enum_v<T> || requires {
    PropertyTraits<T>::type;
};

class PropertyRegistry {
public:
    virtual ~PropertyRegistry() = default;

    // Bindings hold the registries they connect weakly: a page or a control
    // may go before the binding.
    Lifetime lifetime;

    // Enumerations are carried as their integer value.
    template <PropertyValueType T>
    PropertyRegistry& AddProperty(std::string name, std::function<T()> get, std::function<void(T)> set,
                                  Secret secret = Secret::No) {
        Property p;
        p.name = std::move(name);
        p.secret = secret == Secret::Yes;
        if constexpr (std::is_enum_v<T>) {
            p.type = PropertyType::Int32;
            p.get = [get] { return PropertyValue(static_cast<std::int32_t>(get())); };
            p.set = [set](const PropertyValue& v) { set(static_cast<T>(std::get<std::int32_t>(v))); };
        } else {
            p.type = PropertyTraits<T>::type;
            p.get = [get] { return PropertyValue(get()); };
            p.set = [set](const PropertyValue& v) { set(std::get<T>(v)); };
        }
        properties_.push_back(std::move(p));
        return *this;
    }

    // The field must outlive the registry.
    template <PropertyValueType T>
    PropertyRegistry& AddField(std::string name, T& field, Secret secret = Secret::No) {
        return AddProperty<T>(
            std::move(name), [&field] { return field; }, [&field](T v) { field = v; }, secret);
    }

    // The first property of exactly that name (case-sensitive), or null.
    // Pointers stay valid while the registry lives.
    Property* FindProperty(std::string_view name);
    const std::deque<Property>& Properties() const { return properties_; }

private:
    std::deque<Property> properties_;
};

}  // namespace Uif::Binding
