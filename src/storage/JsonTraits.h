/*
 * Sorts types by exact match or by shape, so that templates elsewhere can pick a branch at compile
 * time. Small traits recognise the standard wrappers, and the concepts build on them and on each
 * other. Qualifiers are not stripped: const std::string fails StringLike and then counts as a
 * Sequence, so a type must be tested bare.
 */
#pragma once
// Compile-time classification of the C++ types the serializer and the
// deserializer understand. Each concept is one row of their dispatch.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "storage/JsonMembers.h"

namespace Jsonf::Detail {

// Depends on T, so a static_assert on it fires only when its branch is instantiated.
template <class T>
inline constexpr bool kAlwaysFalse = false;

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Matches the default deleter only; a unique_ptr with a custom one stays false.
template <class T>
struct IsUniquePtr : std::false_type {};
template <class T>
struct IsUniquePtr<std::unique_ptr<T>> : std::true_type {};

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};

template <class T>
struct IsStdArray : std::false_type {};
template <class T, std::size_t N>
struct IsStdArray<std::array<T, N>> : std::true_type {};

template <class T>
concept Null = std::is_same_v<T, std::nullptr_t> || std::is_same_v<T, std::monostate>;

template <class T>
concept Nullable = IsOptional<T>::value || IsUniquePtr<T>::value || IsSharedPtr<T>::value;

template <class T>
concept StringLike = std::is_same_v<T, std::string> || std::is_same_v<T, std::pmr::string> ||
                     std::is_same_v<T, std::string_view> || std::is_same_v<T, const char*> ||
                     std::is_same_v<T, char*> ||(std::is_array_v<T>&& std::is_same_v<std::remove_extent_t<T>, char>) ||
                     (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, const char>);

// The character types and bool are shut out, but signed char and unsigned char pass, so
// std::int8_t and std::uint8_t count as numbers.
template <class T>
concept Integer = std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char> &&
                  !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t> &&
                  !std::is_same_v<T, wchar_t>;

// Such a vector also satisfies Sequence, and neither concept refines the other, so a dispatch must
// test Bytes first.
template <class T>
concept Bytes = std::is_same_v<T, std::vector<std::uint8_t>>;

template <class T>
concept Map = requires(const T& m) {
    typename T::key_type;
    typename T::mapped_type;
    m.begin();
    m.end();
};

// Refines Map, so an overload constrained by it wins over one constrained by Map alone.
template <class T>
concept StringMap = Map<T> &&
    (std::is_same_v<typename T::key_type, std::string> || std::is_same_v<typename T::key_type, std::pmr::string>);

template <class T>
concept Sequence = !StringLike<T> && !Map<T> && requires(const T& s) {
    typename T::value_type;
    s.begin();
    s.end();
};

}  // namespace Jsonf::Detail
