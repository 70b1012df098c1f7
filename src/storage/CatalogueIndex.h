#pragma once
// The flat lookup tables the catalogue rebuilds on every load: ids to list
// positions, and records grouped by a key (songs by album, MIDIs by song).
// Open addressing over one array each, so 100 000 records cost a handful of
// allocations instead of one node per record. Keys are views into the
// records, which must outlive the table.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Lumavell::Storage {

class IdIndex {
public:
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;

    void Clear() {
        slots_.clear();
        count_ = 0;
    }
    void Reserve(std::size_t count);
    // Keeps the first value given for a key; answers the value kept.
    std::uint32_t Insert(std::string_view key, std::uint32_t value);
    std::uint32_t Find(std::string_view key) const;
    std::size_t size() const { return count_; }

private:
    struct Slot {
        std::string_view key;
        std::uint32_t value = NONE;
    };
    static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
    void Grow();

    std::vector<Slot> slots_;  // a power of two long, at most half full
    std::size_t count_ = 0;
};

// Values grouped by key, each group in the order the values were added and
// stored together in one array.
class GroupIndex {
public:
    void Clear();
    // Builds the groups of keys[i] -> i for every i with a key.
    void Build(std::size_t count, const std::function<const std::string*(std::uint32_t)>& keyOf);
    std::span<const std::uint32_t> Find(std::string_view key) const;
    // For sorting inside the groups.
    std::size_t GroupCount() const { return starts_.empty() ? 0 : starts_.size() - 1; }
    std::span<std::uint32_t> Group(std::size_t g) { return {items_.data() + starts_[g], starts_[g + 1] - starts_[g]}; }

private:
    IdIndex groupOf_;
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> items_;
};

}  // namespace Lumavell::Storage
