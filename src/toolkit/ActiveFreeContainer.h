#pragma once
// A pool of reusable objects for the frame loop. Items at positions
// 0..FirstFreeItemIndex()-1 are active, the rest wait for reuse; every item
// knows its position (`index`), so freeing swaps it with the last active item
// in constant time. Iterate active items by position and look at position i
// again after freeing the item there. Once warm, nothing allocates. Items are
// owned by the pool and keep their addresses; hold references only while an
// item is active. Not thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "toolkit/Format.h"
#include "toolkit/Log.h"
#include "toolkit/PoolItem.h"

namespace Systemf {

template <IIndexable T>
class ActiveFreeContainer {
public:
    using CreateItemHandler = std::function<std::unique_ptr<T>()>;

    explicit ActiveFreeContainer(CreateItemHandler createItemHandler)
        : createItemHandler_(std::move(createItemHandler)) {}

    // A free item as it was left (the caller reinitialises it), or a new one
    // from the handler when none is free.
    T& CreateOrReuseItem() {
        if (static_cast<std::size_t>(firstFreeItemIndex_) < itemList_.size()) {
            return *itemList_[firstFreeItemIndex_++];
        }
        std::unique_ptr<T> item = createItemHandler_();
        if (!item) throw std::logic_error("ActiveFreeContainer: the create handler returned no item");
        item->index = firstFreeItemIndex_;
        itemList_.push_back(std::move(item));
        return *itemList_[firstFreeItemIndex_++];
    }

    // A second free of one item is detected by its index and only logged.
    void FreeItem(T& item) {
        const std::int32_t at = item.index;
        if (at < 0 || static_cast<std::size_t>(at) >= itemList_.size() || itemList_[at].get() != &item) {
            Log::Error(Format("Free of an item that is not in this pool at {0}", at));
            return;
        }
        if (at >= firstFreeItemIndex_) {
            Log::Error(Format("Duplicated free at {0} with free start at {1}", at, firstFreeItemIndex_));
            return;
        }
        --firstFreeItemIndex_;
        std::swap(itemList_[at], itemList_[firstFreeItemIndex_]);
        itemList_[at]->index = at;
        itemList_[firstFreeItemIndex_]->index = firstFreeItemIndex_;
    }

    // Number of active items, also the position of the first free one.
    std::int32_t FirstFreeItemIndex() const { return firstFreeItemIndex_; }
    // Every item ever created, active or free.
    std::size_t ItemCount() const { return itemList_.size(); }

    T& ItemAt(std::int32_t position) { return *itemList_.at(static_cast<std::size_t>(position)); }
    const T& ItemAt(std::int32_t position) const { return *itemList_.at(static_cast<std::size_t>(position)); }

    // Room for this many items without the list growing later.
    void Reserve(std::size_t capacity) { itemList_.reserve(capacity); }

private:
    std::vector<std::unique_ptr<T>> itemList_;
    std::int32_t firstFreeItemIndex_ = 0;
    CreateItemHandler createItemHandler_;
};

}  // namespace Systemf
