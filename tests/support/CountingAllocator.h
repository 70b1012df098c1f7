#pragma once
// Counts the allocations made through the global operator new, for the checks
// that a warm loop allocates nothing. Linking lumavell_counting_allocator
// replaces the global allocation functions of the whole program, so a binary
// that links it holds only the checks that count.

#include <cstddef>
#include <cstdint>

namespace Lumavell::Testing {

enum class CountedThreads {
    All,   // every thread of the process
    This,  // only the thread that made the counter
};

// Counts the allocations made since it was made. A counter of
// CountedThreads::This must be read on the thread that made it.
class AllocationCounter {
public:
    explicit AllocationCounter(CountedThreads threads = CountedThreads::All);

    std::int64_t Count() const;

private:
    CountedThreads threads_;
    std::int64_t start_;
};

// The largest single allocation this thread made while it lived, for checks
// that memory is sized by what was read, not by what the input promises.
class LargestAllocation {
public:
    LargestAllocation();
    ~LargestAllocation();
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;

    std::size_t Bytes() const;

private:
    std::size_t outer_;  // the enclosing watch's figure, restored at the end
};

}  // namespace Lumavell::Testing
