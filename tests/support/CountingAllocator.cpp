/*
 * Replaces the program's global operator new and delete with versions that tally a request and
 * then pass it to malloc or aligned_alloc. One atomic total covers the whole process, while two
 * thread-local figures hold the calling thread's count and its largest request. The counter
 * objects do not hook into allocation themselves: one copies a figure when made and subtracts it
 * later, the other zeroes its thread's largest figure and merges the enclosing one back at its
 * end.
 */
#include "support/CountingAllocator.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<std::int64_t> allThreads{0};
// Plain data, so reading it needs no initialisation even inside operator new.
thread_local std::int64_t thisThread = 0;
thread_local std::size_t largestOfThread = 0;

// Runs inside operator new, so it must not allocate, or it would call itself without end. It runs
// before malloc, so a request that then fails is counted too.
void Counted(std::size_t size) noexcept {
    // Relaxed order is enough, since just the number matters and no other data is handed between
    // threads through it.
    allThreads.fetch_add(1, std::memory_order_relaxed);
    ++thisThread;
    if (size > largestOfThread) largestOfThread = size;
}

void* Allocate(std::size_t size) {
    Counted(size);
    // malloc(0) may return null, which would look like a failure here, so an empty request takes
    // one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    Counted(size);
    const auto a = static_cast<std::size_t>(align);
    // The size is rounded up to a multiple of the alignment, as aligned_alloc traditionally
    // requires: 20 bytes at alignment 16 become 32. The figures keep the 20 that was asked for.
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}

void* AllocateOrNull(std::size_t size) noexcept {
    // The exception must stop here, because one leaving a noexcept function ends the program.
    try {
        return Allocate(size);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

namespace Lumavell::Testing {

AllocationCounter::AllocationCounter(CountedThreads threads)
    : threads_(threads),
      start_(threads == CountedThreads::All ? allThreads.load(std::memory_order_relaxed) : thisThread) {}

std::int64_t AllocationCounter::Count() const {
    const std::int64_t now = threads_ == CountedThreads::All ? allThreads.load(std::memory_order_relaxed) : thisThread;
    return now - start_;
}

// Watches on one thread must nest. If the outer one has seen 100 bytes and the inner one sees 40,
// the inner reports 40 and its end puts 100 back; had the inner seen 300, that stays, as the outer
// watch lived through it too.
LargestAllocation::LargestAllocation() : outer_(largestOfThread) { largestOfThread = 0; }

LargestAllocation::~LargestAllocation() {
    if (outer_ > largestOfThread) largestOfThread = outer_;
}

std::size_t LargestAllocation::Bytes() const { return largestOfThread; }

}  // namespace Lumavell::Testing

// Every form of the replaceable allocation functions, so none escapes the
// count; all memory comes from malloc or aligned_alloc, so free returns it.
// GCC cannot see that free() here matches the malloc() of the replaced new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size); }
void* operator new(std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return AllocateAligned(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return AllocateAligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t& tag) noexcept {
    return operator new(size, align, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
