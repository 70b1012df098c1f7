#pragma once
// Turns a plain-value tree into typed C++ values, driven at compile time by
// the target type, and fills existing records in place. Conversions follow
// the platform rules of the stored files: numbers round to the nearest
// integer (ties to even) and fail out of range, enumerations are read by
// name, maps come from objects or from lists of {k, v} pairs. A type it does
// not understand is a compile error. Enumerations that may be read from a
// number in their text should have a fixed underlying type (enum class, or
// `enum E : int`), so that any number of that type is a valid value.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "storage/JsonError.h"
#include "storage/JsonMembers.h"
#include "storage/JsonText.h"
#include "storage/JsonTraits.h"
#include "storage/JsonValue.h"

namespace Jsonf {

namespace Detail {
bool ToBoolean(const Value& v);
double ToDouble(const Value& v);
float ToFloat(const Value& v);
std::int64_t ToSigned(const Value& v, int bits);
std::uint64_t ToUnsigned(const Value& v, int bits);
std::string ToString(const Value& v);
char ToChar(const Value& v);
// An enumeration from its text: a name, names joined by commas (or-ed
// together), or a decimal number inside the string.
template <class E>
E ToEnum(const Value& v);
[[noreturn]] void ThrowExpected(const char* what, const Value& found);
[[noreturn]] void ThrowInMember(std::string_view member, const JsonError& inner);
[[noreturn]] void ThrowEnumName(std::string_view name);
[[noreturn]] void ThrowDuplicateKey();
std::int64_t ParseEnumNumber(std::string_view text, bool isSigned, int bits);
}  // namespace Detail

class JsonDeserializer {
public:
    // The tree converted to T. Null gives T's zero value (an empty optional
    // or pointer, 0, false, an empty string, a default-made record). A tree
    // passed as an rvalue gives up its subtrees to members that keep a tree
    // instead of copying them.
    template <class T>
    T ToValue(const Value& tree) {
        return Convert<T>(tree);
    }
    template <class T>
    T ToValue(Value&& tree) {
        return Convert<T>(tree);
    }

    // Sets the members of target that the object names; the others keep
    // their values. Nested records are replaced, not filled.
    template <class T>
    void FillObject(const Object& object, T& target) {
        Fill(object, target);
    }
    template <class T>
    void FillObject(Object&& object, T& target) {
        Fill(object, target);
    }

private:
    // Tree is Value (its contents may be moved out) or const Value.
    template <class T, class Tree>
    T Convert(Tree& tree);
    template <class T, class Obj>
    void Fill(Obj& object, T& target);
};

template <class T, class Tree>
T JsonDeserializer::Convert(Tree& tree) {
    using namespace Detail;
    constexpr bool kMove = !std::is_const_v<Tree>;
    if constexpr (std::is_same_v<T, Value>) {
        if constexpr (kMove) return std::move(tree);
        else return tree;
    } else if constexpr (IsOptional<T>::value) {
        if (tree.IsNull()) return std::nullopt;
        return T(Convert<typename T::value_type>(tree));
    } else if constexpr (IsUniquePtr<T>::value) {
        if (tree.IsNull()) return nullptr;
        return std::make_unique<typename T::element_type>(Convert<typename T::element_type>(tree));
    } else if constexpr (IsSharedPtr<T>::value) {
        if (tree.IsNull()) return nullptr;
        return std::make_shared<typename T::element_type>(Convert<typename T::element_type>(tree));
    } else {
        if (tree.IsNull()) return T{};
        if constexpr (std::is_same_v<T, bool>) {
            return ToBoolean(tree);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return ToString(tree);
        } else if constexpr (std::is_same_v<T, char>) {
            return ToChar(tree);
        } else if constexpr (Integer<T>) {
            constexpr int bits = std::numeric_limits<T>::digits + (std::is_signed_v<T> ? 1 : 0);
            if constexpr (std::is_signed_v<T>) return static_cast<T>(ToSigned(tree, bits));
            else return static_cast<T>(ToUnsigned(tree, bits));
        } else if constexpr (std::is_same_v<T, double>) {
            return ToDouble(tree);
        } else if constexpr (std::is_same_v<T, float>) {
            return ToFloat(tree);
        } else if constexpr (Bytes<T>) {
            if (!tree.IsString()) ThrowExpected("a Base64 string", tree);
            return DecodeBase64(tree.AsString());
        } else if constexpr (std::is_enum_v<T>) {
            static_assert(NamedEnum<T>, "Jsonf: declare JSONF_ENUM for this enumeration to read it by name");
            return ToEnum<T>(tree);
        } else if constexpr (IsStdArray<T>::value) {
            if (!tree.IsList()) ThrowExpected("a list", tree);
            auto& list = tree.AsList();
            T result{};
            if (list.size() != result.size())
                throw JsonError("Expected a list of " + std::to_string(result.size()) + " elements, found " +
                                std::to_string(list.size()));
            for (std::size_t i = 0; i < list.size(); ++i) result[i] = Convert<typename T::value_type>(list[i]);
            return result;
        } else if constexpr (Map<T>) {
            using K = typename T::key_type;
            using V = typename T::mapped_type;
            T result{};
            auto add = [&](K key, V value) {
                bool added;
                if constexpr (requires { result.TryAdd(std::move(key), std::move(value)); })
                    added = result.TryAdd(std::move(key), std::move(value));
                else added = result.try_emplace(std::move(key), std::move(value)).second;
                if (!added) ThrowDuplicateKey();
            };
            if (auto* object = tree.TryObject()) {
                if constexpr (std::is_same_v<K, std::string> || std::is_same_v<K, String>) {
                    if constexpr (requires { result.reserve(object->size()); }) result.reserve(object->size());
                    for (auto& [k, v] : *object) add(K(k), Convert<V>(v));
                } else {
                    throw JsonError("Expected a list of {k, v} pairs for a map with non-string keys, found an object");
                }
            } else if (auto* list = tree.TryList()) {
                for (auto& pair : *list) {
                    auto* entry = pair.TryObject();
                    if (!entry) ThrowExpected("a {k, v} object", pair);
                    auto* k = entry->Find("k");
                    auto* v = entry->Find("v");
                    if (!k || !v) throw JsonError("Expected members k and v in a map entry");
                    add(Convert<K>(*k), Convert<V>(*v));
                }
            } else {
                ThrowExpected("an object or a list", tree);
            }
            return result;
        } else if constexpr (Sequence<T>) {
            if (!tree.IsList()) ThrowExpected("a list", tree);
            auto& list = tree.AsList();
            T result{};
            if constexpr (requires { result.reserve(list.size()); }) result.reserve(list.size());
            for (auto& e : list) {
                if constexpr (requires { result.push_back(Convert<typename T::value_type>(e)); })
                    result.push_back(Convert<typename T::value_type>(e));
                else result.insert(Convert<typename T::value_type>(e));
            }
            return result;
        } else if constexpr (Record<T>) {
            if (!tree.IsObject()) ThrowExpected("an object", tree);
            T result{};
            Fill(tree.AsObject(), result);
            return result;
        } else {
            static_assert(kAlwaysFalse<T>, "Jsonf: unsupported type for JSON deserialization");
        }
    }
}

template <class T, class Obj>
void JsonDeserializer::Fill(Obj& object, T& target) {
    static_assert(Record<T>, "Jsonf: Fill needs a record with JSONF_MEMBERS");
    // Text written from a record lists its members in table order, so the
    // entry after the last match is tried before searching.
    std::size_t next = 0;
    auto find = [&](std::string_view name) -> decltype(object.Find(name)) {
        if (next < object.size()) {
            auto& entry = object.At(next);
            if (entry.first == name) {
                ++next;
                return &entry.second;
            }
        }
        return object.Find(name);
    };
    std::apply(
        [&](const auto&... member) {
            (
                [&] {
                    if (auto* v = find(member.name)) {
                        using M = typename std::remove_cvref_t<decltype(member)>::ValueType;
                        try {
                            target.*(member.field) = Convert<M>(*v);
                        } catch (const JsonError& e) {
                            Detail::ThrowInMember(member.name, e);
                        }
                    }
                }(),
                ...);
        },
        T::JsonfMembers());
}

template <class E>
E Detail::ToEnum(const Value& v) {
    using U = std::underlying_type_t<E>;
    if (!v.IsString()) ThrowExpected("an enumeration name in a string", v);
    std::string_view text = v.AsString();
    auto trim = [](std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || (s.front() >= '\t' && s.front() <= '\r'))) s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || (s.back() >= '\t' && s.back() <= '\r'))) s.remove_suffix(1);
        return s;
    };
    std::string_view whole = trim(text);
    if (!whole.empty() && (whole[0] == '-' || whole[0] == '+' || (whole[0] >= '0' && whole[0] <= '9'))) {
        return static_cast<E>(static_cast<U>(ParseEnumNumber(
            whole, std::is_signed_v<U>, std::numeric_limits<U>::digits + (std::is_signed_v<U> ? 1 : 0))));
    }
    U bits = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = text.find(',', start);
        std::string_view name = trim(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        bool found = false;
        for (const auto& entry : JsonfEnumNames(static_cast<E*>(nullptr))) {
            if (entry.name == name) {
                bits = static_cast<U>(bits | static_cast<U>(entry.value));
                found = true;
                break;
            }
        }
        if (!found) ThrowEnumName(name);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return static_cast<E>(bits);
}

}  // namespace Jsonf
