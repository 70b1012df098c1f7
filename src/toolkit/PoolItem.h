#pragma once
// What the item pools ask of their items. An indexable item carries its own
// position in its pool (a public `index` field) so it can be freed in constant
// time; an active-checkable item says whether it is still live, through an
// `Active()` method or a public `active` field.

#include <concepts>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace Systemf {

template <class T>
concept IIndexable = requires(T& item) {
    { item.index } -> std::convertible_to<std::int32_t>;
    item.index = std::int32_t{};
};

template <class T>
concept IActiveCheckable = requires(const T& item) {
    { item.Active() } -> std::convertible_to<bool>;
}
|| requires(const T& item) {
    { item.active } -> std::convertible_to<bool>;
};

namespace detail {

template <class T>
struct Pointee {
    using type = T;
};
template <class T>
struct Pointee<T*> {
    using type = T;
};
template <class T>
struct Pointee<std::shared_ptr<T>> {
    using type = T;
};

template <class T>
bool IsActive(const T& item) {
    if constexpr (std::is_pointer_v<T> || !std::is_same_v<typename Pointee<T>::type, T>) {
        return IsActive(*item);
    } else if constexpr (requires { item.Active(); }) {
        return static_cast<bool>(item.Active());
    } else {
        return static_cast<bool>(item.active);
    }
}

}  // namespace detail

}  // namespace Systemf
