#include <atomic>
#include <cstddef>
#include <cstdint>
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

// Notes come from slabs aligned to their size, so a note's slab is found from
// its address. A thread hands out the slots of its current slab in address
// order, so the notes of one piece lie side by side in the order they were
// made (building and pairing them walks memory forwards), and a slab is
// handed out again once every note made from it has been freed.
constexpr std::size_t kSlabBytes = 32 * 1024;
constexpr std::size_t kHeaderBytes = 64;
constexpr std::size_t kSlots = (kSlabBytes - kHeaderBytes) / sizeof(Note);

struct Slab {
    // One per slot: a handed-out slot's belongs to its note until the note is
    // freed, the others to the thread handing them out until it moves on.
    std::atomic<std::size_t> references;
    Slab* nextFree;   // in the shared list of empty slabs
    Slab* nextSlab;   // every slab ever made, so they stay reachable
};
static_assert(sizeof(Slab) <= kHeaderBytes);

void* SlotOf(Slab* slab, std::size_t index) {
    return reinterpret_cast<unsigned char*>(slab) + kHeaderBytes + index * sizeof(Note);
}

Slab* SlabOf(void* slot) {
    return reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(slot) & ~std::uintptr_t{kSlabBytes - 1});
}

// The empty slabs. Trivially destructible, so notes of static objects may
// still be freed during exit; slabs are never returned (the pool keeps the
// largest number ever in use at once) and stay reachable from here.
class SharedSlabs {
public:
    // An empty slab whose references all belong to the caller.
    Slab* Take() {
        Lock();
        if (free_ == nullptr) AddSlab();
        Slab* slab = free_;
        free_ = slab->nextFree;
        Unlock();
        slab->references.store(kSlots, std::memory_order_relaxed);
        return slab;
    }

    // Gives up `count` references; the last one returns the slab.
    void Release(Slab* slab, std::size_t count) {
        if (count == 0 || slab->references.fetch_sub(count, std::memory_order_acq_rel) != count) return;
        Lock();
        slab->nextFree = free_;
        free_ = slab;
        Unlock();
    }

    // For threads whose cache has retired: one slot of a slab shared under the lock.
    void* TakeOne() {
        Lock();
        if (retiredNext_ == kSlots) {
            if (free_ == nullptr) AddSlab();
            retiredSlab_ = free_;
            free_ = retiredSlab_->nextFree;
            retiredSlab_->references.store(kSlots, std::memory_order_relaxed);
            retiredNext_ = 0;
        }
        void* slot = SlotOf(retiredSlab_, retiredNext_++);
        Unlock();
        return slot;
    }

private:
    void Lock() {
        while (lock_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    void Unlock() { lock_.clear(std::memory_order_release); }

    // One slab at a time: a small block comes from the ordinary heap, like the
    // other allocations of a piece, rather than from a mapping of its own.
    void AddSlab() {
        auto* slab = new (::operator new(kSlabBytes, std::align_val_t{kSlabBytes})) Slab{};
        slab->nextSlab = slabs_;
        slabs_ = slab;
        slab->nextFree = free_;
        free_ = slab;
    }

    std::atomic_flag lock_;
    Slab* free_ = nullptr;
    Slab* slabs_ = nullptr;
    Slab* retiredSlab_ = nullptr;
    std::size_t retiredNext_ = kSlots;
};

constinit SharedSlabs shared;

// A thread's current slab and the frees it has not yet counted against their
// slab: notes are freed sequence by sequence, so runs of them share a slab and
// one atomic update settles a whole run. Trivially destructible, so it stays
// usable while the thread (or, on the main thread, the static objects) is
// being torn down; a separate guard settles it when the thread ends, after
// which the thread goes straight to the shared slabs.
class LocalSlabs {
public:
    void* Take() {
        if (next_ < kSlots) return SlotOf(current_, next_++);
        if (retired_) return shared.TakeOne();
        if (current_ == nullptr) Register();
        // A full slab's references all belong to its notes by now.
        current_ = shared.Take();
        next_ = 0;
        return SlotOf(current_, next_++);
    }

    void Give(void* slot) {
        Slab* slab = SlabOf(slot);
        if (slab == pending_) {
            ++pendingCount_;
            return;
        }
        if (retired_) {
            shared.Release(slab, 1);
            return;
        }
        if (pending_ == nullptr) Register();
        shared.Release(pending_, pendingCount_);
        pending_ = slab;
        pendingCount_ = 1;
    }

    void Retire() {
        if (pending_ != nullptr) shared.Release(pending_, pendingCount_);
        if (current_ != nullptr) shared.Release(current_, kSlots - next_);
        pending_ = nullptr;
        pendingCount_ = 0;
        current_ = nullptr;
        next_ = kSlots;
        retired_ = true;
    }

private:
    static void Register();

    Slab* current_ = nullptr;
    std::size_t next_ = kSlots;
    Slab* pending_ = nullptr;
    std::size_t pendingCount_ = 0;
    bool retired_ = false;
};

constinit thread_local LocalSlabs local;

struct RetireAtThreadExit {
    ~RetireAtThreadExit() { local.Retire(); }
};

// Touching the guard constructs it for this thread, which schedules its destructor.
void LocalSlabs::Register() {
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
