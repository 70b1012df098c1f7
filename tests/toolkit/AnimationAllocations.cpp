// The per-frame animation walk allocates nothing once its sequences are
// built: this binary links the counting allocator, so it is kept apart from
// the other toolkit tests.
#include <gtest/gtest.h>

#include <vector>

#include "support/AnimatedElements.h"
#include "support/CountingAllocator.h"
#include "toolkit/AnimationManager.h"

namespace {

TEST(AnimationAllocations, LoopingSequencesOf500ElementsAllocateNothingPerFrame) {
    using namespace Lumavell::Testing;
    std::vector<Element> elements(500);
    Uif::AnimationManager manager;
    float lastTime = 0;
    manager.AnimationUpdate.Subscribe([&](float now, float) { lastTime = now; });
    AddLoopingSequences(manager, elements);
    double now = 0;
    auto frame = [&] {
        now += 1.0 / 60;
        manager.Update(now, 1.0f / 60);
    };
    for (int i = 0; i < 120; ++i) frame();  // warm-up: every task has started once
    const AllocationCounter allocations;
    for (int i = 0; i < 600; ++i) frame();
    EXPECT_EQ(allocations.Count(), 0);
    EXPECT_EQ(manager.RunningCount(), 500u);
    EXPECT_GT(lastTime, 11.0f);
}

}  // namespace
