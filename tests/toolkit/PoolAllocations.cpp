// Warm pools allocate nothing: this binary links the counting allocator, so it
// is kept apart from the other toolkit tests.
#include <gtest/gtest.h>

#include <memory>

#include "support/CountingAllocator.h"
#include "toolkit/ActiveFreeContainer.h"
#include "toolkit/ActiveSet.h"
#include "toolkit/OrderedActiveQueue.h"

namespace {

struct Block {
    bool active = true;
    std::int32_t index = -1;
    float x = 0;
};

// A frame loop's worth of churn: spawn up to `live` items, retire some,
// reuse them, over and over.
template <class Frame>
std::int64_t AllocationsOver(int frames, Frame frame) {
    const Lumavell::Testing::AllocationCounter allocations;
    for (int i = 0; i < frames; ++i) frame(i);
    return allocations.Count();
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

    const std::int64_t warmUp = AllocationsOver(100, frame);
    EXPECT_GT(warmUp, 0) << "the counter must see the warm-up";
    EXPECT_EQ(AllocationsOver(10000, frame), 0);
}

}  // namespace
