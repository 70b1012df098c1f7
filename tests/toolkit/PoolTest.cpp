/*
 * Checks three containers that reuse their slots. ActiveFreeContainer and ActiveSet keep live
 * entries packed below FirstFreeItemIndex and fill a gap with the last live one, so freeing can
 * change the order; OrderedActiveQueue keeps arrival order and drops entries from the front. The
 * pool owns its items and leaves freed ones behind the boundary for reuse, while the queue here
 * holds plain pointers to the tests' own items.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "toolkit/ActiveFreeContainer.h"
#include "toolkit/ActiveSet.h"
#include "toolkit/Log.h"
#include "toolkit/OrderedActiveQueue.h"

using Lumavell::Testing::LogCapture;
using Systemf::ActiveFreeContainer;
using Systemf::ActiveSet;
using Systemf::OrderedActiveQueue;

namespace {

struct Item {
    explicit Item(std::string name) : name(std::move(name)) {}
    std::string name;
    bool active = true;
    std::int32_t index = -1;
};

// Collects the live names in slot order, and checks on the way that each item's index still
// matches its slot after swaps.
std::vector<std::string> Active(ActiveFreeContainer<Item>& pool) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < pool.FirstFreeItemIndex(); ++i) {
        EXPECT_EQ(pool.ItemAt(i).index, i);
        names.push_back(pool.ItemAt(i).name);
    }
    return names;
}

TEST(ActiveFreeContainer, FreeingSwapsInTheLastActiveItemAndReusesTheFreedOne) {
    const char* names[] = {"A", "B", "C", "D"};
    int created = 0;
    // The factory counts its calls, so reuse can be told from creation; it has names for four
    // items only.
    ActiveFreeContainer<Item> pool([&] { return std::make_unique<Item>(names[created++]); });
    Item& a = pool.CreateOrReuseItem();
    pool.CreateOrReuseItem();
    Item& c = pool.CreateOrReuseItem();
    // C moves from slot 2 to slot 0 and A takes slot 2, now just past the live range.
    pool.FreeItem(a);
    EXPECT_EQ(Active(pool), (std::vector<std::string>{"C", "B"}));
    EXPECT_EQ(a.index, 2);
    // The last active item is freed without moving anything else.
    pool.FreeItem(pool.ItemAt(1));
    EXPECT_EQ(Active(pool), (std::vector<std::string>{"C"}));
    EXPECT_EQ(c.index, 0);

    // The slots now hold C, B, A with one live, so reuse takes B from slot 1 and then A from slot
    // 2.
    Item& reused = pool.CreateOrReuseItem();
    EXPECT_EQ(reused.name, "B");
    Item& again = pool.CreateOrReuseItem();
    EXPECT_EQ(&again, &a);
    EXPECT_EQ(a.index, 2);
    EXPECT_EQ(created, 3);
    // No freed item is left, so the factory runs a fourth time.
    EXPECT_EQ(pool.CreateOrReuseItem().name, "D");
    EXPECT_EQ(pool.ItemCount(), 4u);
}

TEST(ActiveFreeContainer, ASecondFreeIsLoggedAndChangesNothing) {
    ActiveFreeContainer<Item> pool([] { return std::make_unique<Item>("x"); });
    Item& a = pool.CreateOrReuseItem();
    pool.CreateOrReuseItem();
    pool.CreateOrReuseItem();
    pool.FreeItem(a);
    LogCapture log;
    pool.FreeItem(a);
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Error),
              (std::vector<std::string>{"Duplicated free at 2 with free start at 2"}));
    EXPECT_EQ(pool.FirstFreeItemIndex(), 2);
    EXPECT_EQ(a.index, 2);

    // An item that never was in this pool is refused, not written through its index.
    Item stranger("s");
    // Slot 0 is live but holds another item, so the index alone cannot prove membership.
    stranger.index = 0;
    pool.FreeItem(stranger);
    EXPECT_EQ(pool.FirstFreeItemIndex(), 2);
    EXPECT_EQ(log.Lines(Systemf::LogLevel::Error).size(), 2u);
}

TEST(ActiveSet, FreeingMovesTheLastMemberAndForgetsIt) {
    auto x = std::make_shared<int>(1), y = std::make_shared<int>(2), z = std::make_shared<int>(3);
    ActiveSet<std::shared_ptr<int>> set;
    set.AddItem(x);
    set.AddItem(y);
    set.AddItem(z);
    set.FreeItemAt(0);
    ASSERT_EQ(set.FirstFreeItemIndex(), 2);
    EXPECT_EQ(set.ItemAt(0), z);
    EXPECT_EQ(set.ItemAt(1), y);
    EXPECT_EQ(x.use_count(), 1);
    EXPECT_EQ(z.use_count(), 2) << "the old last slot holds no reference";
    set.FreeItemAt(1);
    EXPECT_EQ(y.use_count(), 1);
    set.AddItem(x);
    EXPECT_EQ(set.ItemAt(1), x);
    // Two members remain, in slots 0 and 1, so 2 is already outside.
    EXPECT_THROW(set.FreeItemAt(2), std::out_of_range);
    EXPECT_THROW(set.ItemAt(-1), std::out_of_range);
}

TEST(OrderedActiveQueue, FreeDropsOnlyTheInactiveHead) {
    Item p("P"), q("Q"), r("R");
    p.active = false;
    r.active = false;
    OrderedActiveQueue<Item*> queue;
    queue.Push(&p);
    queue.Push(&q);
    queue.Push(&r);
    queue.Free();
    ASSERT_EQ(queue.Count(), 2);
    EXPECT_EQ(queue.ItemAt(0), &q);
    q.active = false;
    // One call drops q and then r, which was inactive all along but stuck behind q.
    queue.Free();
    EXPECT_TRUE(queue.Empty());
}

TEST(OrderedActiveQueue, ForceFreeDropsUpToTheItemOrEverything) {
    Item items[] = {Item("0"), Item("1"), Item("2")};
    OrderedActiveQueue<Item*> queue;
    // Wrap around the ring more than once so the head moves past its end.
    for (int round = 0; round < 5; ++round) {
        for (Item& item : items) queue.Push(&item);
        // Drops what lies before the given item even though it is still active, and keeps the item
        // itself.
        queue.ForceFree(&items[1]);
        ASSERT_EQ(queue.Count(), 2);
        EXPECT_EQ(queue.ItemAt(0), &items[1]);
        EXPECT_EQ(queue.ItemAt(1), &items[2]);
        Item other("x");
        // Nothing in the queue matches this pointer, so it is emptied.
        queue.ForceFree(&other);
        EXPECT_TRUE(queue.Empty());
    }
    EXPECT_THROW(queue.ItemAt(0), std::out_of_range);
}

}  // namespace
