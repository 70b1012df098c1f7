/*
 * Checks a scrolling list that shows many rows with a few reused views. Rows stands in for the
 * user interface: it feeds the view height and scroll offset to InfiniteScroll and records the
 * content height, the views created and how often each is filled. Start builds the views and then
 * the content, and ScrollTo moves the offset and lets the list reassign its views.
 * ShowsWhatIsVisible then compares the views with the rows that the offset should show.
 */
#include "toolkit/InfiniteScroll.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "support/LogCapture.h"

namespace {

using Uif::Components::InfiniteScroll::InfiniteScroll;

struct Row {
    // The starting values cannot come from a layout: no row has index -1, and row positions are
    // zero or negative.
    std::int32_t Index = -1;
    float y = 1;
    bool active = true;
    int fills = 0;
    void SetY(float v) { y = v; }
    void SetActive(bool on) { active = on; }
};

// A view of 600 units over rows of 60 + 30: seven views.
class Rows : public InfiniteScroll<Row> {
public:
    float viewHeight = 600;
    float top = 0;
    // Starts at -1 so that a height of 0 proves that the list really set it.
    float contentHeight = -1;
    int created = 0;

    Rows() {
        itemHeight = 60;
        itemSpacing = 30;
    }
    void Start(std::int32_t count) {
        itemCount = count;
        // Views must exist before the content is laid out over them.
        RebuildItems();
        RebuildContent();
    }
    void ScrollTo(float y) {
        // The offset has to be set first, because UpdateScroll reads it through ContentTop.
        top = y;
        UpdateScroll();
    }
    void InitItem(Row& row, std::int32_t index) override {
        // The base class does the real placing; the override only counts how often a view receives
        // a row.
        InfiniteScroll::InitItem(row, index);
        ++row.fills;
    }

    // Every row position the view covers is shown by exactly one active view, in its place.
    ::testing::AssertionResult ShowsWhatIsVisible() const {
        // With 90 units per row, an offset of 100 shows rows 1 to 7: floor(100 / 90) = 1 and
        // floor(700 / 90) = 7. Both ends are clamped to the list.
        const int first = std::max(0, static_cast<int>(std::floor(top / itemSkip)));
        const int last = std::min(itemCount - 1, static_cast<int>(std::floor((top + viewHeight) / itemSkip)));
        for (int n = first; n <= last; ++n) {
            int holders = 0;
            for (const auto& item : items) {
                if (item->active && item->Index == n) {
                    ++holders;
                    // Positions run downwards as negative values: row 3 lies at -270.
                    if (item->y != -itemSkip * n) return ::testing::AssertionFailure() << "row " << n << " misplaced";
                }
            }
            if (holders != 1) {
                return ::testing::AssertionFailure()
                       << "row " << n << " shown by " << holders << " views at top " << top;
            }
        }
        return ::testing::AssertionSuccess();
    }

protected:
    std::unique_ptr<Row> CreateItem() override {
        ++created;
        return std::make_unique<Row>();
    }
    float ViewHeight() const override { return viewHeight; }
    float ContentTop() const override { return top; }
    void SetContentHeight(float h) override { contentHeight = h; }
    void ScrollContentToTop() override { top = 0; }
};

TEST(InfiniteScroll, TenThousandRowsReuseTheViewsThatFitWhileScrollingDownAndBack) {
    Systemf::Log::SetEcho(false);
    Rows rows;
    rows.Start(10000);
    EXPECT_EQ(rows.visibleItemCount, 8);  // ceil(600 / 90) + 1
    EXPECT_EQ(rows.created, 8);
    EXPECT_FLOAT_EQ(rows.contentHeight, 90.0f * 10000 - 30);
    // The largest offset at which the view is still filled: the last row then ends at its lower
    // edge.
    const float end = rows.contentHeight - rows.viewHeight;
    int fills = 0;
    // Steps of 37 are smaller than a row, so at most one row boundary is crossed at a time and the
    // views are recycled one by one.
    for (float y = 0; y <= end; y += 37) {
        rows.ScrollTo(y);
        ASSERT_TRUE(rows.ShowsWhatIsVisible());
    }
    for (const auto& item : rows.items) fills += item->fills;
    // Each row was filled about once on the way down: no row is refilled per frame.
    EXPECT_LT(fills, 10000 + 3 * 8);
    for (float y = end; y >= 0; y -= 53) {
        rows.ScrollTo(y);
        ASSERT_TRUE(rows.ShowsWhatIsVisible());
    }
    // The loop may stop a little above 0, so the top is visited separately.
    rows.ScrollTo(0);
    ASSERT_TRUE(rows.ShowsWhatIsVisible());
    EXPECT_EQ(rows.created, 8);
    Systemf::Log::SetEcho(true);
}

TEST(InfiniteScroll, AJumpByCodeRelaysEveryViewInOneUpdate) {
    Lumavell::Testing::LogCapture log;
    Rows rows;
    rows.Start(10000);
    // The offset 450010 lies 10 units into row 5000. No view holds a row near it, so all are laid
    // out again from the first visible row.
    rows.ScrollTo(90 * 5000 + 10);
    EXPECT_TRUE(rows.ShowsWhatIsVisible());
    EXPECT_EQ(rows.items[0]->Index, 5000);
    EXPECT_EQ(log.Lines().back(), "InfiniteScroll flush");
}

TEST(InfiniteScroll, BackAtTheTopTheViewsHoldRowsZeroOnwardsInOrder) {
    Systemf::Log::SetEcho(false);
    Rows rows;
    rows.Start(100);
    rows.ScrollTo(2000);
    // Both moves skip more rows than there are views, and the second must restore the plain order,
    // with view i holding row i.
    rows.ScrollTo(0);
    for (std::size_t i = 0; i < rows.items.size(); ++i) EXPECT_EQ(rows.items[i]->Index, static_cast<int>(i));
    Systemf::Log::SetEcho(true);
}

TEST(InfiniteScroll, AtTheEndViewsWhosePositionWouldLieOutsideTheListKeepTheirRow) {
    Systemf::Log::SetEcho(false);
    Rows rows;
    rows.Start(20);
    // 20 * 90 - 30 - 600 = 1170. There only rows 13 to 19 are visible, seven rows for eight views;
    // the spare view may not take row 20, which does not exist.
    const float end = rows.contentHeight - rows.viewHeight;
    for (float y = 0; y <= end; y += 20) rows.ScrollTo(y);
    rows.ScrollTo(end);
    EXPECT_TRUE(rows.ShowsWhatIsVisible());
    for (const auto& item : rows.items) {
        EXPECT_GE(item->Index, 0);
        EXPECT_LT(item->Index, 20);
    }
    Systemf::Log::SetEcho(true);
}

TEST(InfiniteScroll, AShortListHidesTheSurplusViewsAndGrowingItShowsThemAgain) {
    Systemf::Log::SetEcho(false);
    Rows rows;
    // Three rows are 240 units high and fit into the view of 600, so there is nothing to recycle
    // and five of the eight views are hidden.
    rows.Start(3);
    EXPECT_TRUE(rows.notInfinite);
    int active = 0;
    for (const auto& item : rows.items) active += item->active ? 1 : 0;
    EXPECT_EQ(active, 3);
    rows.ScrollTo(50);  // nothing to recycle
    EXPECT_EQ(rows.items[0]->Index, 0);

    rows.itemCount = 50;
    // Only the content is rebuilt: the existing views are enough for the longer list and must be
    // switched on again.
    rows.RebuildContent();
    EXPECT_FALSE(rows.notInfinite);
    for (const auto& item : rows.items) EXPECT_TRUE(item->active);
    EXPECT_TRUE(rows.ShowsWhatIsVisible());
    EXPECT_EQ(rows.created, 8);
    Systemf::Log::SetEcho(true);
}

TEST(InfiniteScroll, AnEmptyListHidesEveryViewAndHasNoNegativeHeight) {
    Systemf::Log::SetEcho(false);
    Rows rows;
    rows.Start(0);
    // The plain formula would give 0 * 90 - 30 = -30.
    EXPECT_EQ(rows.contentHeight, 0);
    for (const auto& item : rows.items) EXPECT_FALSE(item->active);
    rows.itemCount = -5;  // nonsense from a caller is an empty list
    rows.RebuildContent();
    EXPECT_EQ(rows.contentHeight, 0);
    rows.ScrollTo(1e30f);
    Systemf::Log::SetEcho(true);
}

TEST(InfiniteScroll, AnAbsurdScrollOffsetNeitherOverflowsNorLeavesTheList) {
    Systemf::Log::SetEcho(false);
    Rows rows;
    rows.Start(1000);
    // Divided by the row height, these offsets do not fit a 32-bit index, or are no number at all,
    // so they must be bounded before the conversion.
    for (float y : {1e30f, -1e30f, std::nanf(""), 1e12f}) {
        rows.ScrollTo(y);
        // Only the index range is checked, since ShowsWhatIsVisible would itself turn these
        // offsets into an int.
        for (const auto& item : rows.items) {
            EXPECT_GE(item->Index, 0);
            EXPECT_LT(item->Index, 1000);
        }
    }
    Systemf::Log::SetEcho(true);
}

}  // namespace
