#pragma once
// A long vertical list shown through as many item views as fit into the view
// plus one: the content has the height of the whole list, and as it scrolls
// the views that leave one end are moved to the other and refilled. The
// geometry and recycling live here, apart from any widget toolkit; a subclass
// binds them to its scroll view (how high the view is, how far the content is
// scrolled, how an item view is made) and fills an item for a list position.
//
//   struct Row { std::int32_t Index = 0; void SetY(float y); void SetActive(bool on); };
//   class Rows : public InfiniteScroll<Row> {
//       std::unique_ptr<Row> CreateItem() override;         // a view sized itemWidth x itemHeight
//       float ViewHeight() const override;                   // the visible area's height
//       float ContentTop() const override;                   // scroll offset from the top, >= 0
//       void SetContentHeight(float height) override;
//       void ScrollContentToTop() override;
//       void InitItem(Row& row, std::int32_t index) override {
//           InfiniteScroll::InitItem(row, index);            // places it
//           /* fill row for position index */
//       }
//   };
//   rows.itemCount = n; rows.RebuildItems(); rows.RebuildContent();
//   // after every scroll: rows.UpdateScroll();
//
// Coordinates are y up: item n has its top at y = -(n * itemSkip) below the
// content's top. After RebuildItems, nothing here allocates.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "toolkit/Log.h"

namespace Uif::Components::InfiniteScroll {

template <class T>
class InfiniteScroll {
public:
    virtual ~InfiniteScroll() = default;

    std::int32_t itemCount = 24;
    float itemWidth = 200;
    float itemHeight = 60;
    float itemSpacing = 30;
    float itemSkip = 90;  // itemHeight + itemSpacing, kept by Validate

    std::vector<std::unique_ptr<T>> items;
    std::int32_t visibleItemCount = 0;
    bool notInfinite = false;
    float contentTop = 0;
    std::int32_t firstVisibleIndex = 0;
    std::int32_t lastVisibleIndex = 0;
    std::int32_t firstVisibleValidIndex = 0;
    std::int32_t lastVisibleValidIndex = 0;
    std::int32_t minIndex = 0;
    std::int32_t maxIndex = 0;

    // After the item size or spacing changed.
    void Validate() { itemSkip = itemHeight + itemSpacing; }

    // Makes the item views for the current view height; existing ones are kept.
    void RebuildItems() {
        Systemf::Log::Info("Rebuild items");
        Validate();
        const float skip = itemSkip > 0 ? itemSkip : 1;
        const double wanted = std::ceil(std::max(0.0f, ViewHeight()) / skip) + 1;
        // A view far higher than its rows would ask for millions of views.
        visibleItemCount = static_cast<std::int32_t>(std::min(wanted, double{MAX_VISIBLE_ITEMS}));
        while (static_cast<std::int32_t>(items.size()) > visibleItemCount) items.pop_back();
        while (static_cast<std::int32_t>(items.size()) < visibleItemCount) items.push_back(CreateItem());
    }

    // After itemCount (or the rows' content) changed: sizes the content,
    // fills the views from position 0 and scrolls to the top.
    void RebuildContent() {
        itemCount = std::max(itemCount, std::int32_t{0});
        ScrollContentToTop();
        // An empty list still has no negative height: the last gap is only
        // dropped when there is a last row.
        SetContentHeight(std::max(0.0f, itemSkip * static_cast<float>(itemCount) - itemSpacing));
        const std::int32_t views = static_cast<std::int32_t>(items.size());
        if (itemCount > views) {
            for (std::int32_t i = 0; i < views; ++i) {
                if (notInfinite) items[i]->SetActive(true);
                InitItem(*items[i], i);
            }
            notInfinite = false;
        } else {
            for (std::int32_t i = 0; i < itemCount; ++i) {
                if (notInfinite) items[i]->SetActive(true);
                InitItem(*items[i], i);
            }
            for (std::int32_t i = itemCount; i < views; ++i) items[i]->SetActive(false);
            notInfinite = true;
        }
        UpdateScroll();
    }

    // After the content moved: gives the views the positions now visible.
    void UpdateScroll() {
        const float h = ViewHeight();
        contentTop = ContentTop();
        if (notInfinite || items.empty()) return;
        const std::int32_t views = static_cast<std::int32_t>(items.size());
        firstVisibleIndex = ClampToInt(std::floor(contentTop / itemSkip));
        lastVisibleIndex = firstVisibleIndex + views - 1;
        firstVisibleValidIndex = std::max(firstVisibleIndex, std::int32_t{0});
        lastVisibleValidIndex = std::min(lastVisibleIndex, itemCount - 1);

        minIndex = maxIndex = items[0]->Index;
        for (const auto& item : items) {
            if (item->Index < minIndex) minIndex = item->Index;
            else if (item->Index > maxIndex) maxIndex = item->Index;
        }
        if (firstVisibleIndex < 0 && firstVisibleValidIndex == minIndex) return;
        if (lastVisibleIndex >= itemCount && maxIndex == lastVisibleValidIndex) return;
        minIndex -= 1;
        maxIndex += 1;

        if (std::abs(static_cast<std::int64_t>(firstVisibleIndex) - minIndex) >= 3) {
            Systemf::Log::Info("InfiniteScroll flush");
            for (std::int32_t i = 0; i < views; ++i) InitItemSafe(*items[i], firstVisibleIndex + i);
            return;
        }
        for (const auto& item : items) {
            const float d = -(itemSkip * static_cast<float>(item->Index));
            if (contentTop + d - itemSkip > 0 && contentTop - itemSkip * static_cast<float>(maxIndex) >= -h) {
                InitItemSafe(*item, maxIndex);
                maxIndex += 1;
            } else if (d + contentTop < -h && contentTop - itemSkip * static_cast<float>(minIndex) - itemSkip <= 0) {
                InitItemSafe(*item, minIndex);
                minIndex -= 1;
            }
        }
    }

    // Places the view for a position; subclasses call it first, then fill it.
    virtual void InitItem(T& item, std::int32_t index) {
        item.Index = index;
        item.SetY(-(itemSkip * static_cast<float>(index)));
    }
    // Positions outside the list leave the view as it is.
    void InitItemSafe(T& item, std::int32_t index) {
        if (index >= 0 && index < itemCount) InitItem(item, index);
    }
    virtual void OnItemClick(T&) {}

    static constexpr std::int32_t MAX_VISIBLE_ITEMS = 4096;

protected:
    virtual std::unique_ptr<T> CreateItem() = 0;
    virtual float ViewHeight() const = 0;
    virtual float ContentTop() const = 0;
    virtual void SetContentHeight(float height) = 0;
    virtual void ScrollContentToTop() = 0;

private:
    static std::int32_t ClampToInt(float v) {
        if (std::isnan(v)) return 0;
        return static_cast<std::int32_t>(std::clamp<double>(v, -1e9, 1e9));
    }
};

}  // namespace Uif::Components::InfiniteScroll
