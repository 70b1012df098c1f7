/*
 * Appends the JSON text of a value to one buffer, sb_, that all nested calls share. WriteValue
 * picks its branch from the static type and calls itself for elements, while WriteObject walks a
 * record's member table and hands each field back to WriteValue. A caller creates a serializer,
 * writes one value and then takes the result through Text(). Nothing clears the buffer between
 * writes, so a second value would be appended directly to the first.
 */
#pragma once
// Turns C++ values into compact JSON text (no whitespace anywhere), driven at
// compile time by the type: records through their member tables, containers
// element by element, the plain-value tree as it stands. A type it does not
// understand is a compile error, not a failure at run time.

#include <string>
#include <string_view>
#include <tuple>

#include "storage/JsonDocument.h"
#include "storage/JsonError.h"
#include "storage/JsonMembers.h"
#include "storage/JsonText.h"
#include "storage/JsonTraits.h"
#include "storage/JsonValue.h"

namespace Jsonf {

class JsonSerializer {
public:
    explicit JsonSerializer(int maxDepth) : maxDepth_(maxDepth) { sb_.reserve(256); }

    template <class T>
    void WriteValue(const T& value);

    void WriteTree(const Value& value);
    void WriteString(std::string_view text) {
        sb_ += '"';
        EscapeTo(sb_, text);
        sb_ += '"';
    }

    // The reference is not const, so the caller can move the finished text out instead of copying
    // it.
    std::string& Text() noexcept { return sb_; }

private:
    template <class T>
    void WriteEnum(T value);
    template <class T>
    void WriteObject(const T& record);
    [[noreturn]] void ThrowDepth() const;

    int maxDepth_;
    int depth_ = 0;  // records only; lists and maps do not count
    std::string sb_;
};

template <class T>
void JsonSerializer::WriteValue(const T& value) {
    using namespace Detail;
    // The first matching branch wins. The exact types and the string and byte tests therefore
    // stand before the broader Map, Sequence and Record tests, and a new branch has to be placed
    // with that in mind.
    if constexpr (std::is_same_v<T, Value>) {
        WriteTree(value);
    } else if constexpr (std::is_same_v<T, Document>) {
        WriteTree(value.Root());
    } else if constexpr (Null<T>) {
        sb_ += "null";
    } else if constexpr (Nullable<T>) {
        if (value) WriteValue(*value);
        else sb_ += "null";
    } else if constexpr (std::is_same_v<T, bool>) {
        sb_ += value ? "true" : "false";
    } else if constexpr (StringLike<T>) {
        WriteString(std::string_view(value));
    } else if constexpr (std::is_same_v<T, char>) {
        WriteString(std::string_view(&value, 1));
    } else if constexpr (Integer<T>) {
        WriteInteger(sb_, value);
    } else if constexpr (Bytes<T>) {
        sb_ += '"';
        WriteBase64(sb_, value.data(), value.size());
        sb_ += '"';
    } else if constexpr (std::is_enum_v<T>) {
        static_assert(NamedEnum<T>, "Jsonf: declare JSONF_ENUM for this enumeration to write it by name");
        WriteEnum(value);
    } else if constexpr (StringMap<T>) {
        sb_ += '{';
        bool first = true;
        for (const auto& [k, v] : value) {
            if (!first) sb_ += ',';
            first = false;
            WriteString(k);
            sb_ += ':';
            WriteValue(v);
        }
        sb_ += '}';
    } else if constexpr (Map<T>) {
        sb_ += '[';
        bool first = true;
        for (const auto& [k, v] : value) {
            // Keys that are not strings cannot be JSON object keys, so each entry becomes a small
            // object: a map from 1 to true gives [{"k":1,"v":true}].
            sb_ += first ? "{\"k\":" : ",{\"k\":";
            first = false;
            WriteValue(k);
            sb_ += ",\"v\":";
            WriteValue(v);
            sb_ += '}';
        }
        sb_ += ']';
    } else if constexpr (Sequence<T>) {
        sb_ += '[';
        bool first = true;
        // Naming value_type instead of auto makes WriteValue see the real element type even where
        // the iterator yields a proxy, as vector<bool> may.
        for (const typename T::value_type& e : value) {
            if (!first) sb_ += ',';
            first = false;
            WriteValue(e);
        }
        sb_ += ']';
    } else if constexpr (std::is_same_v<T, double>) {
        WriteDouble(sb_, value);
    } else if constexpr (std::is_same_v<T, float>) {
        WriteFloat(sb_, value);
    } else if constexpr (Record<T>) {
        WriteObject(value);
    } else {
        // The condition depends on T, so it fires only when this branch is instantiated for a type
        // that matched nothing above.
        static_assert(kAlwaysFalse<T>, "Jsonf: unsupported type for JSON serialization");
    }
}

template <class T>
void JsonSerializer::WriteEnum(T value) {
    // The null pointer carries only the type, which selects the name table for T. If two names
    // share a value, the first in the table is written.
    for (const auto& entry : JsonfEnumNames(static_cast<T*>(nullptr))) {
        if (entry.value == value) {
            // Member names are identifiers: nothing in them needs escaping.
            sb_ += '"';
            sb_ += entry.name;
            sb_ += '"';
            return;
        }
    }
    // A value without a name is written as its number in quotes, for example "7", so an
    // enumeration is a JSON string either way.
    sb_ += '"';
    WriteInteger(sb_, static_cast<std::underlying_type_t<T>>(value));
    sb_ += '"';
}

template <class T>
void JsonSerializer::WriteObject(const T& record) {
    // With maxDepth_ 1, a record holding another record throws at the inner one; with 0, any
    // record throws.
    if (++depth_ > maxDepth_) ThrowDepth();
    sb_ += '{';
    bool first = true;
    // The fold over the comma operator runs strictly left to right, so members come out in table
    // order and the shared flag first puts commas only between them.
    std::apply(
        [&](const auto&... member) {
            (
                [&] {
                    if (!first) sb_ += ',';
                    first = false;
                    sb_ += '"';
                    // The name goes out without EscapeTo, so names in a member table must not
                    // contain characters that need escaping.
                    sb_ += member.name;
                    sb_ += "\":";
                    WriteValue(record.*(member.field));
                }(),
                ...);
        },
        T::JsonfMembers());
    sb_ += '}';
    --depth_;
}

}  // namespace Jsonf
