/*
 * Converts values among the five types a PropertyValue can hold and finds a registry's properties
 * by name. ConvertProperty hands back a value that already has the wanted type; otherwise text
 * comes from PropertyText, and numbers come from AsNumber, which carries them as a double until
 * the last narrowing step. Conversions that fail meet in CannotConvert, which throws, so a caller
 * gets a value of the requested type or an exception.
 */
#include "toolkit/PropertyRegistry.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "toolkit/Format.h"

namespace Uif::Binding {

namespace {

std::string_view TypeName(PropertyType type) {
    switch (type) {
        case PropertyType::Bool: return "a boolean";
        case PropertyType::Int32: return "a 32-bit integer";
        case PropertyType::Float: return "a float";
        case PropertyType::Double: return "a double";
        case PropertyType::String: return "a text";
    }
    return "a value";
}

[[noreturn]] void CannotConvert(const PropertyValue& value, PropertyType to) {
    throw std::invalid_argument("Cannot convert \"" + PropertyText(value) + "\" to " + std::string(TypeName(to)));
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The value as a double, for the numeric conversions; text is parsed.
double AsNumber(const PropertyValue& value, PropertyType to) {
    if (auto b = std::get_if<bool>(&value)) return *b ? 1 : 0;
    if (auto i = std::get_if<std::int32_t>(&value)) return *i;
    if (auto f = std::get_if<float>(&value)) return *f;
    if (auto d = std::get_if<double>(&value)) return *d;
    std::string_view s = Trim(std::get<std::string>(value));
    // std::from_chars accepts a leading minus but no plus, so "+5" must lose its sign first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double d = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), d);
    // The parse has to consume the whole text: "12px" stops at 'p' and is refused, as are an empty
    // text and a number too large for a double.
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) CannotConvert(value, to);
    // Text converts to an integer only when it is one.
    if (to == PropertyType::Int32 && s.find_first_of(".eE") != std::string_view::npos) CannotConvert(value, to);
    return d;
}

}  // namespace

PropertyType TypeOf(const PropertyValue& value) {
    // The cases follow the order of the alternatives in PropertyValue; reordering that variant
    // means changing them too.
    switch (value.index()) {
        case 0: return PropertyType::Bool;
        case 1: return PropertyType::Int32;
        case 2: return PropertyType::Float;
        case 3: return PropertyType::Double;
        default: return PropertyType::String;
    }
}

std::string PropertyText(const PropertyValue& value) {
    if (auto s = std::get_if<std::string>(&value)) return *s;
    if (auto b = std::get_if<bool>(&value)) return *b ? "True" : "False";
    if (auto i = std::get_if<std::int32_t>(&value)) return std::to_string(*i);
    if (auto f = std::get_if<float>(&value)) return Systemf::Format("{0}", *f);
    return Systemf::Format("{0}", std::get<double>(value));
}

PropertyValue ConvertProperty(const PropertyValue& value, PropertyType to) {
    if (TypeOf(value) == to) return value;
    switch (to) {
        case PropertyType::String: return PropertyText(value);
        case PropertyType::Bool: {
            // Text has to be the word true or false, in any letter case; "1" throws, although the
            // number 1 converts to true.
            if (auto s = std::get_if<std::string>(&value)) {
                std::string_view t = Trim(*s);
                if (EqualsIgnoreCase(t, "true")) return true;
                if (EqualsIgnoreCase(t, "false")) return false;
                CannotConvert(value, to);
            }
            double d = AsNumber(value, to);
            return d != 0;
        }
        case PropertyType::Int32: {
            double d = AsNumber(value, to);
            double rounded = std::nearbyint(d);  // halves to even
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too. It must precede the cast, which is undefined out of range. 2147483647.4 rounds
            // down and passes; 2147483647.5 rounds to 2147483648 and throws.
            if (!(rounded >= std::numeric_limits<std::int32_t>::min() &&
                  rounded <= std::numeric_limits<std::int32_t>::max())) {
                CannotConvert(value, to);
            }
            return static_cast<std::int32_t>(rounded);
        }
        case PropertyType::Float: return static_cast<float>(AsNumber(value, to));
        case PropertyType::Double: return AsNumber(value, to);
    }
    CannotConvert(value, to);
}

Property* PropertyRegistry::FindProperty(std::string_view name) {
    // Appending to a deque does not move its elements, so a pointer returned here survives later
    // additions.
    for (Property& p : properties_) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

}  // namespace Uif::Binding
