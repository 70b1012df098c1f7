/*
 * Implements a hash table with linear probing and, on top of it, a grouping of record positions by
 * key. The table numbers the groups in the order their keys first appear, and one shared array
 * holds the members of all groups back to back. Single entries are never removed, which lets a
 * lookup stop at the first free slot.
 */
#include "storage/CatalogueIndex.h"

#include <algorithm>
#include <bit>

namespace Lumavell::Storage {

void IdIndex::Reserve(std::size_t count) {
    // 100 records ask for 200 slots and get 256. The power of two lets a mask stand in for the
    // modulo when probing.
    std::size_t wanted = std::bit_ceil(std::max<std::size_t>(16, count * 2));
    if (wanted <= slots_.size()) return;
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(wanted, Slot{});
    // Insert counts the moved entries again.
    count_ = 0;
    for (const Slot& slot : old) {
        if (slot.value != NONE) Insert(slot.key, slot.value);
    }
}

void IdIndex::Grow() { Reserve(std::max<std::size_t>(16, slots_.size())); }

std::uint32_t IdIndex::Insert(std::string_view key, std::uint32_t value) {
    // Growing before the probe guarantees a free slot, without which the loop for a new key would
    // not end. A value of NONE must not be stored, since it marks a slot as free.
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.value == NONE) {
            slot = {key, value};
            ++count_;
            return value;
        }
        if (slot.key == key) return slot.value;
    }
}

std::uint32_t IdIndex::Find(std::string_view key) const {
    // With no slots the mask would wrap around and the probe would read outside the array.
    if (slots_.empty()) return NONE;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.value == NONE) return NONE;
        if (slot.key == key) return slot.value;
    }
}

void GroupIndex::Clear() {
    groupOf_.Clear();
    starts_.clear();
    items_.clear();
}

// Counts the group sizes first, then places each position. Keys A, B, A give sizes 2 and 1, starts
// 0, 2, 3 and items 0, 2, 1. The strings behind keyOf must stay alive, because the table keeps
// views of them.
void GroupIndex::Build(std::size_t count, const std::function<const std::string*(std::uint32_t)>& keyOf) {
    Clear();
    groupOf_.Reserve(count);
    std::vector<std::uint32_t> groupOfItem(count, IdIndex::NONE);
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string* key = keyOf(i);
        if (key == nullptr) continue;
        std::uint32_t g = groupOf_.Insert(std::string_view(*key), static_cast<std::uint32_t>(sizes.size()));
        if (g == sizes.size()) sizes.push_back(0);
        ++sizes[g];
        groupOfItem[i] = g;
    }
    starts_.assign(sizes.size() + 1, 0);
    for (std::size_t g = 0; g < sizes.size(); ++g) starts_[g + 1] = starts_[g] + sizes[g];
    items_.resize(starts_.back());
    std::vector<std::uint32_t> fill(starts_.begin(), starts_.end() - 1);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (groupOfItem[i] != IdIndex::NONE) items_[fill[groupOfItem[i]]++] = i;
    }
}

std::span<const std::uint32_t> GroupIndex::Find(std::string_view key) const {
    std::uint32_t g = groupOf_.Find(key);
    if (g == IdIndex::NONE) return {};
    return {items_.data() + starts_[g], starts_[g + 1] - starts_[g]};
}

}  // namespace Lumavell::Storage
