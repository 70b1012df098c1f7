#pragma once
// A fixed-capacity ring for one producer thread and one consumer thread. Its
// slots are allocated once at construction; pushing and popping never
// allocate, lock or wait, so the audio thread can sit on either end.

#include <atomic>
#include <cstddef>
#include <vector>

namespace Dozud::V3 {

template <class T>
class SpscRing {
public:
    // The capacity is rounded up to a power of two.
    explicit SpscRing(std::size_t capacity) {
        std::size_t size = 2;
        while (size < capacity) size *= 2;
        slots_.resize(size);
        mask_ = size - 1;
    }

    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    std::size_t Capacity() const { return slots_.size(); }

    // Producer: free slots as the producer sees them (never more than there are).
    std::size_t FreeSlots() const {
        return slots_.size() - (head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire));
    }

    // Producer: the slot to fill, or nullptr when the ring is full. The slot
    // becomes visible to the consumer at EndPush.
    T* BeginPush() {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) >= slots_.size()) return nullptr;
        return &slots_[head & mask_];
    }
    void EndPush() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    bool TryPush(const T& value) {
        T* slot = BeginPush();
        if (!slot) return false;
        *slot = value;
        EndPush();
        return true;
    }

    // Consumer: the oldest pushed slot, or nullptr when the ring is empty.
    T* Front() {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) return nullptr;
        return &slots_[tail & mask_];
    }
    void Pop() { tail_.store(tail_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

private:
    std::vector<T> slots_;
    std::size_t mask_ = 0;
    alignas(64) std::atomic<std::size_t> head_{0};  // next slot to fill, written by the producer
    alignas(64) std::atomic<std::size_t> tail_{0};  // next slot to read, written by the consumer
};

}  // namespace Dozud::V3
