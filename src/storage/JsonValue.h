#pragma once
// The plain-value tree every JSON text parses into: null, boolean, number
// (always a 64-bit float, integers too), string (UTF-8), list, and object (an
// insertion-ordered string map in which a repeated key replaces the earlier
// value in place).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "storage/JsonOrderedMap.h"

namespace Jsonf {

class Value;
using List = std::vector<Value>;
using Object = OrderedMap<Value>;

enum class Kind : std::uint8_t { Null, Bool, Number, String, List, Object };

// "null", "boolean", "number", ... for messages.
const char* KindName(Kind kind) noexcept;

class Value {
public:
    Value() noexcept = default;
    Value(std::nullptr_t) noexcept {}
    Value(bool b) noexcept : data_(b) {}
    template <class N>
        requires(std::is_arithmetic_v<N> && !std::is_same_v<N, bool> && !std::is_same_v<N, char>)
    Value(N n) noexcept : data_(static_cast<double>(n)) {}
    Value(std::string s) noexcept : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(List l) noexcept : data_(std::move(l)) {}
    Value(Object o) noexcept : data_(std::move(o)) {}

    Kind GetKind() const noexcept { return static_cast<Kind>(data_.index()); }
    bool IsNull() const noexcept { return GetKind() == Kind::Null; }
    bool IsBool() const noexcept { return GetKind() == Kind::Bool; }
    bool IsNumber() const noexcept { return GetKind() == Kind::Number; }
    bool IsString() const noexcept { return GetKind() == Kind::String; }
    bool IsList() const noexcept { return GetKind() == Kind::List; }
    bool IsObject() const noexcept { return GetKind() == Kind::Object; }

    // Typed access; each throws JsonError naming both kinds when the value
    // is of another kind.
    bool AsBool() const { return Get<bool, Kind::Bool>(); }
    double AsNumber() const { return Get<double, Kind::Number>(); }
    const std::string& AsString() const { return Get<std::string, Kind::String>(); }
    std::string& AsString() { return Get<std::string, Kind::String>(); }
    const List& AsList() const { return Get<List, Kind::List>(); }
    List& AsList() { return Get<List, Kind::List>(); }
    const Object& AsObject() const { return Get<Object, Kind::Object>(); }
    Object& AsObject() { return Get<Object, Kind::Object>(); }

    // Null-returning access for optional reads.
    const bool* TryBool() const noexcept { return std::get_if<bool>(&data_); }
    const double* TryNumber() const noexcept { return std::get_if<double>(&data_); }
    const std::string* TryString() const noexcept { return std::get_if<std::string>(&data_); }
    const List* TryList() const noexcept { return std::get_if<List>(&data_); }
    const Object* TryObject() const noexcept { return std::get_if<Object>(&data_); }
    List* TryList() noexcept { return std::get_if<List>(&data_); }
    Object* TryObject() noexcept { return std::get_if<Object>(&data_); }

    // Member of an object (null when this is no object or lacks the key) and
    // element of a list (null when this is no list or the index is outside).
    const Value* Find(std::string_view key) const noexcept;
    const Value* Find(std::size_t index) const noexcept;

    // Deep comparison; numbers compare as doubles (so NaN differs from itself).
    friend bool operator==(const Value& a, const Value& b) noexcept;

private:
    template <class T, Kind K>
    const T& Get() const {
        if (const T* p = std::get_if<T>(&data_)) return *p;
        ThrowKind(K);
    }
    template <class T, Kind K>
    T& Get() {
        if (T* p = std::get_if<T>(&data_)) return *p;
        ThrowKind(K);
    }
    [[noreturn]] void ThrowKind(Kind wanted) const;

    std::variant<std::nullptr_t, bool, double, std::string, List, Object> data_;
};

}  // namespace Jsonf
