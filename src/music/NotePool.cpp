#include <atomic>
#include <new>
#include <thread>

#include "music/NoteSequenceCollection.h"

namespace Dozud::V3 {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

using Note = NoteSequenceCollection::Note;

union Slot {
    Slot* next;
    alignas(Note) unsigned char storage[sizeof(Note)];
};

// One free list for every thread, behind a spin lock held for a few
// instructions. Slabs are never returned: the pool keeps the largest number of
// notes ever alive at once. Everything here is trivially destructible, so notes
// of static objects may still be freed during exit.
class NotePool {
public:
    void* Take() {
        Lock();
        if (free_ == nullptr) Refill();
        Slot* slot = free_;
        free_ = slot->next;
        Unlock();
        return slot;
    }

    void Give(void* pointer) {
        Slot* slot = static_cast<Slot*>(pointer);
        Lock();
        slot->next = free_;
        free_ = slot;
        Unlock();
    }

private:
    static constexpr int kSlabSlots = 1024;

    struct Slab {
        Slab* previous;
        Slot slots[kSlabSlots];
    };

    void Lock() {
        while (lock_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    void Unlock() { lock_.clear(std::memory_order_release); }

    void Refill() {
        auto* slab = static_cast<Slab*>(::operator new(sizeof(Slab)));
        slab->previous = slabs_;
        slabs_ = slab;
        for (int i = kSlabSlots - 1; i >= 0; --i) {
            slab->slots[i].next = free_;
            free_ = &slab->slots[i];
        }
    }

    std::atomic_flag lock_;
    Slot* free_ = nullptr;
    Slab* slabs_ = nullptr;  // kept reachable so leak checkers see the slabs in use
};

constinit NotePool pool;

}  // namespace

void* NoteSequenceCollection::Note::operator new(std::size_t size) {
    if (!kPooled || size != sizeof(Note)) return ::operator new(size);
    return pool.Take();
}

void NoteSequenceCollection::Note::operator delete(void* pointer, std::size_t size) noexcept {
    if (pointer == nullptr) return;
    if (!kPooled || size != sizeof(Note)) {
        ::operator delete(pointer);
        return;
    }
    pool.Give(pointer);
}

}  // namespace Dozud::V3
