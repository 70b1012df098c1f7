#pragma once
// Small value tuples usable as hash keys (the translation cache keys its
// entries by source text, language and namespace).

#include <cstdint>
#include <functional>
#include <utility>

namespace Systemf {

template <class T1, class T2, class T3 = void>
struct Tuple {
    T1 item1;
    T2 item2;
    T3 item3;
    friend bool operator==(const Tuple&, const Tuple&) = default;
};

template <class T1, class T2>
struct Tuple<T1, T2, void> {
    T1 item1;
    T2 item2;
    friend bool operator==(const Tuple&, const Tuple&) = default;
};

namespace detail {
template <class T>
std::uint32_t HashOf(const T& v) {
    return static_cast<std::uint32_t>(std::hash<T>{}(v));
}
}  // namespace detail

struct TupleHash {
    // (h1 * 33) ^ h2, and for three items ((h1 * 33) ^ h2) * 33 ^ h3, in 32 bits.
    template <class T1, class T2>
    std::size_t operator()(const Tuple<T1, T2>& t) const {
        return (detail::HashOf(t.item1) * 33u) ^ detail::HashOf(t.item2);
    }
    template <class T1, class T2, class T3>
    std::size_t operator()(const Tuple<T1, T2, T3>& t) const {
        return (((detail::HashOf(t.item1) * 33u) ^ detail::HashOf(t.item2)) * 33u) ^ detail::HashOf(t.item3);
    }
};

struct TupleFactory {
    template <class A, class B>
    static Tuple<A, B> Create(A a, B b) {
        return {std::move(a), std::move(b)};
    }
    template <class A, class B, class C>
    static Tuple<A, B, C> Create(A a, B b, C c) {
        return {std::move(a), std::move(b), std::move(c)};
    }
};

}  // namespace Systemf
