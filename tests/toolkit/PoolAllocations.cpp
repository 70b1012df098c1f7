// Warm pools allocate nothing: this binary replaces the global allocation
// functions with counting ones, so it is kept apart from the other toolkit tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "toolkit/ActiveFreeContainer.h"
#include "toolkit/ActiveSet.h"
#include "toolkit/OrderedActiveQueue.h"

namespace {
std::atomic<long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Block {
    bool active = true;
    std::int32_t index = -1;
    float x = 0;
};

// A frame loop's worth of churn: spawn up to `live` items, retire some,
// reuse them, over and over.
template <class Frame>
long AllocationsOver(int frames, Frame frame) {
    const long before = allocations.load();
    for (int i = 0; i < frames; ++i) frame(i);
    return allocations.load() - before;
}

TEST(PoolAllocations, WarmPoolsAllocateNothing) {
    Systemf::ActiveFreeContainer<Block> blocks([] { return std::make_unique<Block>(); });
    Systemf::ActiveSet<const Block*> sounding;
    Systemf::OrderedActiveQueue<Block*> queue;

    const auto frame = [&](int i) {
        // Up to 40 live blocks; the oldest retire as new ones arrive.
        for (int k = 0; k < 3; ++k) {
            Block& b = blocks.CreateOrReuseItem();
            b.active = true;
            b.x = static_cast<float>(i);
            queue.Push(&b);
            sounding.AddItem(&b);
        }
        while (blocks.FirstFreeItemIndex() > 37) {
            Block& head = *queue.ItemAt(0);
            head.active = false;
            queue.Free();
            for (std::int32_t s = 0; s < sounding.FirstFreeItemIndex(); ++s) {
                if (sounding.ItemAt(s) == &head) {
                    sounding.FreeItemAt(s);
                    --s;
                }
            }
            blocks.FreeItem(head);
        }
    };

    const long warmUp = AllocationsOver(100, frame);
    EXPECT_GT(warmUp, 0) << "the counter must see the warm-up";
    EXPECT_EQ(AllocationsOver(10000, frame), 0);
}

}  // namespace
