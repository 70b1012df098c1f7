#pragma once
// A first-in first-out queue that drops finished items from its head: Free()
// pops while the head is no longer active; items behind an active head stay,
// finished or not. Held in a ring buffer that only grows, so once warm neither
// Push nor the frees allocate (a deque would keep allocating blocks as the
// queue moves along). T is an item or a pointer to one. Not thread-safe.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/PoolItem.h"

namespace Systemf {

template <class T>
requires IActiveCheckable<typename detail::Pointee<T>::type>
class OrderedActiveQueue {
public:
    void Push(T item) {
        if (count_ == ring_.size()) Grow();
        ring_[(head_ + count_) % ring_.size()] = std::move(item);
        ++count_;
    }

    void Free() {
        while (count_ > 0 && !detail::IsActive(ring_[head_])) PopHead();
    }

    // Drops everything before `item`, which stays at the head; the queue ends
    // empty when `item` is not in it.
    void ForceFree(const T& item) {
        while (count_ > 0 && !(ring_[head_] == item)) PopHead();
    }

    std::int32_t Count() const { return static_cast<std::int32_t>(count_); }
    bool Empty() const { return count_ == 0; }

    // Position 0 is the head.
    T& ItemAt(std::int32_t position) { return ring_[Slot(position)]; }
    const T& ItemAt(std::int32_t position) const { return ring_[Slot(position)]; }

    void Reserve(std::size_t capacity) {
        while (ring_.size() < capacity) Grow();
    }

private:
    std::size_t Slot(std::int32_t position) const {
        if (position < 0 || static_cast<std::size_t>(position) >= count_) {
            throw std::out_of_range("OrderedActiveQueue: no item at position " + std::to_string(position) + " of " +
                                    std::to_string(count_));
        }
        return (head_ + static_cast<std::size_t>(position)) % ring_.size();
    }

    void PopHead() {
        ring_[head_] = T{};
        head_ = (head_ + 1) % ring_.size();
        --count_;
    }

    void Grow() {
        std::vector<T> grown(ring_.empty() ? 8 : ring_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) grown[i] = std::move(ring_[(head_ + i) % ring_.size()]);
        ring_ = std::move(grown);
        head_ = 0;
    }

    std::vector<T> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
};

}  // namespace Systemf
