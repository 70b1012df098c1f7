#include <atomic>
#include <cstddef>
#include <new>
#include <thread>

#include "music/NoteSequenceCollection.h"

namespace Dozud::V3 {

namespace {

// AddressSanitizer must see every note as its own allocation to catch a use
// after free; ThreadSanitizer keeps the pool, whose locking it then checks.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

using Note = NoteSequenceCollection::Note;

// Free note slots kept as a stack of pointers, so taking one never reads the
// slot's (cold) memory. Each thread keeps a small cache and trades with the
// shared stack in batches, so the lock is taken once per batch, and a thread
// that only frees hands its slots back instead of piling them up.
constexpr std::size_t kBatch = 128;
constexpr std::size_t kSlabSlots = 1024;

// The shared stack. Trivially destructible, so notes of static objects may
// still be freed during exit; slabs are never returned (the pool keeps the
// largest number of notes ever alive at once) and stay reachable from here.
class SharedSlots {
public:
    // Up to `most` slots (at least one) into `out`; returns how many.
    std::size_t TakeBatch(void** out, std::size_t most) {
        Lock();
        if (size_ == 0) Refill();
        const std::size_t count = size_ < most ? size_ : most;
        size_ -= count;
        for (std::size_t i = 0; i < count; ++i) out[i] = stack_[size_ + i];
        Unlock();
        return count;
    }

    void GiveBatch(void* const* slots, std::size_t count) {
        Lock();
        Reserve(size_ + count);
        for (std::size_t i = 0; i < count; ++i) stack_[size_++] = slots[i];
        Unlock();
    }

private:
    struct Slab {
        Slab* previous;
        alignas(Note) unsigned char slots[kSlabSlots][sizeof(Note)];
    };

    void Lock() {
        while (lock_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    void Unlock() { lock_.clear(std::memory_order_release); }

    void Reserve(std::size_t needed) {
        if (needed <= capacity_) return;
        std::size_t grown = capacity_ == 0 ? 4 * kSlabSlots : capacity_ * 2;
        while (grown < needed) grown *= 2;
        auto* stack = static_cast<void**>(::operator new(grown * sizeof(void*)));
        for (std::size_t i = 0; i < size_; ++i) stack[i] = stack_[i];
        ::operator delete(stack_);
        stack_ = stack;
        capacity_ = grown;
    }

    void Refill() {
        auto* slab = static_cast<Slab*>(::operator new(sizeof(Slab)));
        slab->previous = slabs_;
        slabs_ = slab;
        Reserve(kSlabSlots);
        // Pushed in reverse so slots are handed out in address order.
        for (std::size_t i = 0; i < kSlabSlots; ++i) stack_[i] = slab->slots[kSlabSlots - 1 - i];
        size_ = kSlabSlots;
    }

    std::atomic_flag lock_;
    void** stack_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    Slab* slabs_ = nullptr;
};

constinit SharedSlots shared;

// A thread's cache is trivially destructible, so it stays usable while the
// thread (or, on the main thread, the static objects) is being torn down; a
// separate guard hands its slots back when the thread ends, after which the
// thread goes straight to the shared stack.
class LocalSlots {
public:
    void* Take() {
        if (size_ == 0) {
            if (retired_) {
                void* slot = nullptr;
                shared.TakeBatch(&slot, 1);
                return slot;
            }
            Register();
            size_ = shared.TakeBatch(slots_, kBatch);
        }
        return slots_[--size_];
    }

    void Give(void* slot) {
        if (retired_) {
            shared.GiveBatch(&slot, 1);
            return;
        }
        if (size_ == 0) Register();
        if (size_ == 2 * kBatch) {
            shared.GiveBatch(slots_ + kBatch, kBatch);
            size_ = kBatch;
        }
        slots_[size_++] = slot;
    }

    void Retire() {
        if (size_ > 0) shared.GiveBatch(slots_, size_);
        size_ = 0;
        retired_ = true;
    }

private:
    static void Register();

    void* slots_[2 * kBatch] = {};
    std::size_t size_ = 0;
    bool retired_ = false;
};

constinit thread_local LocalSlots local;

struct RetireAtThreadExit {
    ~RetireAtThreadExit() { local.Retire(); }
};

// Touching the guard constructs it for this thread, which schedules its destructor.
void LocalSlots::Register() {
    static thread_local RetireAtThreadExit guard;
    (void)guard;
}

}  // namespace

void* NoteSequenceCollection::Note::operator new(std::size_t size) {
    if (!kPooled || size != sizeof(Note)) return ::operator new(size);
    return local.Take();
}

void NoteSequenceCollection::Note::operator delete(void* pointer, std::size_t size) noexcept {
    if (pointer == nullptr) return;
    if (!kPooled || size != sizeof(Note)) {
        ::operator delete(pointer);
        return;
    }
    local.Give(pointer);
}

}  // namespace Dozud::V3
