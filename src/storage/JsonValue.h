#pragma once
// The plain-value tree every JSON text parses into: null, boolean, number
// (always a 64-bit float, integers too), string (UTF-8), list, and object (an
// insertion-ordered string map in which a repeated key replaces the earlier
// value in place).
//
// A tree's strings and containers take their memory from an allocator: a
// value made by hand uses the heap, while a parsed Document (JsonDocument.h)
// keeps its whole tree in one arena that is released at once. A copy always
// comes out on the heap, so a value copied out of a document outlives it.

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "storage/JsonOrderedMap.h"

namespace Jsonf {

class Value;
using String = std::pmr::string;
using List = std::pmr::vector<Value>;
using Object = OrderedMap<Value, String>;

enum class Kind : std::uint8_t { Null, Bool, Number, String, List, Object };

// "null", "boolean", "number", ... for messages.
const char* KindName(Kind kind) noexcept;

class Value {
public:
    Value() noexcept {}
    Value(std::nullptr_t) noexcept {}
    Value(bool b) noexcept : kind_(Kind::Bool) { bool_ = b; }
    template <class N>
    requires(std::is_arithmetic_v<N> && !std::is_same_v<N, bool> && !std::is_same_v<N, char>) Value(N n)
    noexcept : kind_(Kind::Number) { number_ = static_cast<double>(n); }
    // Strings and containers are taken over when given as rvalues (keeping
    // their allocator) and copied onto the heap otherwise.
    Value(String&& s) noexcept : kind_(Kind::String) { new (&string_) String(std::move(s)); }
    Value(const String& s) : kind_(Kind::String) { new (&string_) String(s.data(), s.size()); }
    Value(const std::string& s) : Value(String(s.data(), s.size())) {}
    Value(std::string_view s) : Value(String(s)) {}
    Value(const char* s) : Value(String(s)) {}
    Value(List&& l) noexcept : kind_(Kind::List) { new (&list_) List(std::move(l)); }
    Value(const List& l) : kind_(Kind::List) { new (&list_) List(l); }
    Value(Object&& o) noexcept : kind_(Kind::Object) { new (&object_) Object(std::move(o)); }
    Value(const Object& o) : kind_(Kind::Object) { new (&object_) Object(o); }

    Value(const Value& other) { CopyFrom(other); }
    Value(Value&& other) noexcept { MoveFrom(other); }
    // Through a temporary, so a value may be assigned one of its own children.
    Value& operator=(const Value& other) {
        if (this != &other) {
            Value copy(other);
            Destroy();
            MoveFrom(copy);
        }
        return *this;
    }
    Value& operator=(Value&& other) noexcept {
        if (this != &other) {
            Value moved(std::move(other));
            Destroy();
            MoveFrom(moved);
        }
        return *this;
    }
    ~Value() { Destroy(); }

    Kind GetKind() const noexcept { return kind_; }
    bool IsNull() const noexcept { return kind_ == Kind::Null; }
    bool IsBool() const noexcept { return kind_ == Kind::Bool; }
    bool IsNumber() const noexcept { return kind_ == Kind::Number; }
    bool IsString() const noexcept { return kind_ == Kind::String; }
    bool IsList() const noexcept { return kind_ == Kind::List; }
    bool IsObject() const noexcept { return kind_ == Kind::Object; }

    // Typed access; each throws JsonError naming both kinds when the value
    // is of another kind.
    bool AsBool() const { return Check(Kind::Bool), bool_; }
    double AsNumber() const { return Check(Kind::Number), number_; }
    std::string_view AsString() const { return Check(Kind::String), std::string_view(string_); }
    const List& AsList() const { return Check(Kind::List), list_; }
    List& AsList() { return Check(Kind::List), list_; }
    const Object& AsObject() const { return Check(Kind::Object), object_; }
    Object& AsObject() { return Check(Kind::Object), object_; }

    // Null-returning access for optional reads.
    const bool* TryBool() const noexcept { return kind_ == Kind::Bool ? &bool_ : nullptr; }
    const double* TryNumber() const noexcept { return kind_ == Kind::Number ? &number_ : nullptr; }
    const String* TryString() const noexcept { return kind_ == Kind::String ? &string_ : nullptr; }
    const List* TryList() const noexcept { return kind_ == Kind::List ? &list_ : nullptr; }
    const Object* TryObject() const noexcept { return kind_ == Kind::Object ? &object_ : nullptr; }
    List* TryList() noexcept { return kind_ == Kind::List ? &list_ : nullptr; }
    Object* TryObject() noexcept { return kind_ == Kind::Object ? &object_ : nullptr; }

    // Member of an object (null when this is no object or lacks the key) and
    // element of a list (null when this is no list or the index is outside).
    const Value* Find(std::string_view key) const noexcept;
    const Value* Find(std::size_t index) const noexcept;

    // Deep comparison; numbers compare as doubles (so NaN differs from itself).
    friend bool operator==(const Value& a, const Value& b) noexcept;

private:
    void Check(Kind wanted) const {
        if (kind_ != wanted) ThrowKind(wanted);
    }
    [[noreturn]] void ThrowKind(Kind wanted) const;

    // A hand-made tagged union: destroying and moving trees is the hot part
    // of parsing, and a switch over the kind beats a visitor table.
    void Destroy() noexcept {
        switch (kind_) {
            case Kind::String: string_.~basic_string(); break;
            case Kind::List: list_.~List(); break;
            case Kind::Object: object_.~Object(); break;
            default: break;
        }
        kind_ = Kind::Null;
    }
    // Leaves other null. A moved-from string or container owns nothing (a
    // move construction always takes the allocator along), so it is simply
    // forgotten: the parser moves every value at least twice, and skipping
    // those destructors is measurable.
    void MoveFrom(Value& other) noexcept {
        kind_ = other.kind_;
        switch (kind_) {
            case Kind::Bool: bool_ = other.bool_; break;
            case Kind::Number: number_ = other.number_; break;
            case Kind::String: new (&string_) String(std::move(other.string_)); break;
            case Kind::List: new (&list_) List(std::move(other.list_)); break;
            case Kind::Object: new (&object_) Object(std::move(other.object_)); break;
            default: break;
        }
        other.kind_ = Kind::Null;
    }
    void CopyFrom(const Value& other) {
        switch (other.kind_) {
            case Kind::Bool: bool_ = other.bool_; break;
            case Kind::Number: number_ = other.number_; break;
            // The containers' copies take the default (heap) memory.
            case Kind::String: new (&string_) String(other.string_); break;
            case Kind::List: new (&list_) List(other.list_); break;
            case Kind::Object: new (&object_) Object(other.object_); break;
            default: break;
        }
        kind_ = other.kind_;
    }

    union {
        bool bool_;
        double number_;
        String string_;
        List list_;
        Object object_;
    };
    Kind kind_ = Kind::Null;
};

}  // namespace Jsonf
