#pragma once
// A fixed-size single-producer, single-consumer ring. The main thread pushes
// synthesizer operations and the audio thread pops them at the start of a
// buffer (and the other way round for warnings), so neither side ever waits
// for the other or allocates after construction.

#include <atomic>
#include <cstddef>
#include <vector>

namespace Dozud::V3 {

template <class T>
class SpscQueue {
public:
    // The capacity is rounded up to a power of two so indices wrap with a mask.
    explicit SpscQueue(std::size_t capacity) {
        std::size_t size = 1;
        while (size < capacity) size <<= 1;
        if (size < 2) size = 2;
        slots_.resize(size);
        mask_ = size - 1;
    }

    SpscQueue(const SpscQueue&) = delete;
    SpscQueue& operator=(const SpscQueue&) = delete;

    // Producer side. False when the ring is full; the item is not stored.
    bool TryPush(const T& item) noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        const std::size_t head = head_.load(std::memory_order_acquire);
        if (tail - head > mask_) return false;
        slots_[tail & mask_] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer side. False when the ring is empty.
    bool TryPop(T& item) noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        const std::size_t tail = tail_.load(std::memory_order_acquire);
        if (head == tail) return false;
        item = slots_[head & mask_];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    std::size_t Capacity() const noexcept { return mask_ + 1; }

private:
    std::vector<T> slots_;
    std::size_t mask_ = 0;
    // Apart so the two threads do not share a cache line.
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace Dozud::V3
