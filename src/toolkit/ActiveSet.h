#pragma once
// An unordered set of values (typically pointers to notes) with constant-time
// removal by position: positions 0..FirstFreeItemIndex()-1 hold the members,
// removal moves the last member into the freed slot and resets the old last
// slot, so the set keeps no reference to a removed item. Iterate by position
// and look at position i again after freeing it. Once warm, nothing allocates.
// Not thread-safe.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Systemf {

template <class T>
class ActiveSet {
public:
    void AddItem(T item) {
        if (static_cast<std::size_t>(firstFreeItemIndex_) < itemList_.size()) {
            itemList_[firstFreeItemIndex_] = std::move(item);
        } else {
            itemList_.push_back(std::move(item));
        }
        ++firstFreeItemIndex_;
    }

    // itemIndex must be a member's position; anything else throws std::out_of_range.
    void FreeItemAt(std::int32_t itemIndex) {
        if (itemIndex < 0 || itemIndex >= firstFreeItemIndex_) {
            throw std::out_of_range("ActiveSet: no member at position " + std::to_string(itemIndex) + " of " +
                                    std::to_string(firstFreeItemIndex_));
        }
        --firstFreeItemIndex_;
        if (itemIndex != firstFreeItemIndex_) itemList_[itemIndex] = std::move(itemList_[firstFreeItemIndex_]);
        itemList_[firstFreeItemIndex_] = T{};
    }

    // Number of members.
    std::int32_t FirstFreeItemIndex() const { return firstFreeItemIndex_; }

    T& ItemAt(std::int32_t position) { return itemList_.at(Member(position)); }
    const T& ItemAt(std::int32_t position) const { return itemList_.at(Member(position)); }

    void Reserve(std::size_t capacity) { itemList_.reserve(capacity); }

private:
    std::size_t Member(std::int32_t position) const {
        if (position < 0 || position >= firstFreeItemIndex_) {
            throw std::out_of_range("ActiveSet: no member at position " + std::to_string(position) + " of " +
                                    std::to_string(firstFreeItemIndex_));
        }
        return static_cast<std::size_t>(position);
    }

    std::vector<T> itemList_;
    std::int32_t firstFreeItemIndex_ = 0;
};

}  // namespace Systemf
