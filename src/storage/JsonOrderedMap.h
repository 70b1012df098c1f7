#pragma once
// A map from string keys that remembers the order in which keys first
// appeared: enumeration follows that order, and setting an existing key
// replaces its value where it stands. Small maps are searched linearly; from
// a dozen keys on a hash index of positions keeps lookups constant-time, so a
// hostile object with many keys costs no quadratic time. The key's string
// type decides where the map's memory comes from: a parsed tree's maps use
// std::pmr::string keys and take everything from the tree's arena.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Jsonf {

template <class V, class Key = std::string>
class OrderedMap {
public:
    using key_type = Key;
    using mapped_type = V;
    using value_type = std::pair<Key, V>;
    using allocator_type =
        typename std::allocator_traits<typename Key::allocator_type>::template rebind_alloc<value_type>;

private:
    using Entries = std::vector<value_type, allocator_type>;
    using SlotAllocator = typename std::allocator_traits<allocator_type>::template rebind_alloc<std::uint32_t>;

public:
    // Iterators expose the entries; change values through them, never keys.
    using iterator = typename Entries::iterator;
    using const_iterator = typename Entries::const_iterator;

    OrderedMap() = default;
    explicit OrderedMap(const allocator_type& allocator) : entries_(allocator) {}
    OrderedMap(std::initializer_list<value_type> init) {
        for (const value_type& e : init) Set(e.first, e.second);
    }
    // A copy takes its memory from the default place, whatever the source's.
    OrderedMap(const OrderedMap& other)
        : entries_(std::allocator_traits<allocator_type>::select_on_container_copy_construction(
              other.entries_.get_allocator())) {
        entries_ = other.entries_;
        RebuildIndex();
    }
    OrderedMap(OrderedMap&& other) noexcept
        : entries_(std::move(other.entries_)), index_(std::exchange(other.index_, nullptr)) {}
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) *this = OrderedMap(other);
        return *this;
    }
    OrderedMap& operator=(OrderedMap&& other) noexcept {
        if (this != &other) {
            FreeIndex();
            // Entries that cannot change hands between allocators are moved
            // one by one, and then the index is built anew.
            bool sameMemory = std::allocator_traits<allocator_type>::propagate_on_container_move_assignment::value ||
                              entries_.get_allocator() == other.entries_.get_allocator();
            entries_ = std::move(other.entries_);
            if (sameMemory) index_ = std::exchange(other.index_, nullptr);
            else RebuildIndex();
        }
        return *this;
    }
    ~OrderedMap() { FreeIndex(); }

    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    iterator begin() noexcept { return entries_.begin(); }
    iterator end() noexcept { return entries_.end(); }
    const_iterator begin() const noexcept { return entries_.begin(); }
    const_iterator end() const noexcept { return entries_.end(); }
    // The entry at a position in enumeration order.
    const value_type& At(std::size_t position) const { return entries_.at(position); }
    value_type& At(std::size_t position) { return entries_.at(position); }

    void reserve(std::size_t n) { entries_.reserve(n); }
    void clear() noexcept {
        entries_.clear();
        FreeIndex();
    }

    const V* Find(std::string_view key) const {
        std::size_t pos = Position(key);
        return pos == npos ? nullptr : &entries_[pos].second;
    }
    V* Find(std::string_view key) {
        std::size_t pos = Position(key);
        return pos == npos ? nullptr : &entries_[pos].second;
    }
    bool Contains(std::string_view key) const { return Position(key) != npos; }

    // The value under the key, appended as a default value if the key is new.
    V& operator[](std::string_view key) {
        std::size_t pos = Position(key);
        if (pos != npos) return entries_[pos].second;
        return Append(Key(key, typename Key::allocator_type(entries_.get_allocator())), V{});
    }
    V& operator[](Key&& key) {
        std::size_t pos = Position(key);
        if (pos != npos) return entries_[pos].second;
        return Append(std::move(key), V{});
    }
    V& operator[](const char* key) { return (*this)[std::string_view(key)]; }
    V& operator[](const Key& key) { return (*this)[std::string_view(key)]; }

    // Replaces the value in place, or appends the key at the end.
    V& Set(Key key, V value) { return SetInPlace(key, value); }
    // The same, taking over the key and the value (left moved-from) without
    // intermediate copies: the parser's path.
    V& SetInPlace(Key& key, V& value) {
        std::size_t pos = Position(key);
        if (pos != npos) {
            entries_[pos].second = std::move(value);
            return entries_[pos].second;
        }
        return Append(std::move(key), std::move(value));
    }

    // Adds a new key; returns false (and changes nothing) if it is present.
    bool TryAdd(Key key, V value) {
        if (Position(key) != npos) return false;
        Append(std::move(key), std::move(value));
        return true;
    }

    // Removes a key, keeping the order of the others.
    bool Erase(std::string_view key) {
        std::size_t pos = Position(key);
        if (pos == npos) return false;
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(pos));
        RebuildIndex();
        return true;
    }

    friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.entries_ == b.entries_; }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    static constexpr std::size_t kIndexFrom = 12;

    static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

    std::size_t Position(std::string_view key) const {
        if (!index_) {
            // The first byte weeds out most keys of equal length before the
            // whole comparison.
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                const Key& k = entries_[i].first;
                if (k.size() == key.size() && (key.empty() || k[0] == key[0]) && std::string_view(k) == key) return i;
            }
            return npos;
        }
        const std::uint32_t* slots = index_ + 1;
        std::size_t mask = index_[0] - 1;
        for (std::size_t s = Hash(key) & mask;; s = (s + 1) & mask) {
            std::uint32_t slot = slots[s];
            if (slot == 0) return npos;
            if (std::string_view(entries_[slot - 1].first) == key) return slot - 1;
        }
    }

    V& Append(Key&& key, V&& value) {
        entries_.emplace_back(std::move(key), std::move(value));
        if (index_) {
            if (entries_.size() * 2 > index_[0]) RebuildIndex();
            else Insert(entries_.size() - 1);
        } else if (entries_.size() >= kIndexFrom) {
            RebuildIndex();
        }
        return entries_.back().second;
    }

    void Insert(std::size_t pos) {
        std::uint32_t* slots = index_ + 1;
        std::size_t mask = index_[0] - 1;
        std::size_t s = Hash(entries_[pos].first) & mask;
        while (slots[s] != 0) s = (s + 1) & mask;
        slots[s] = static_cast<std::uint32_t>(pos + 1);
    }

    void RebuildIndex() {
        FreeIndex();
        if (entries_.size() < kIndexFrom) return;
        std::size_t capacity = 32;
        while (capacity < entries_.size() * 4) capacity *= 2;
        SlotAllocator slots(entries_.get_allocator());
        index_ = std::allocator_traits<SlotAllocator>::allocate(slots, capacity + 1);
        index_[0] = static_cast<std::uint32_t>(capacity);
        std::fill(index_ + 1, index_ + 1 + capacity, 0u);
        for (std::size_t i = 0; i < entries_.size(); ++i) Insert(i);
    }

    void FreeIndex() noexcept {
        if (!index_) return;
        SlotAllocator slots(entries_.get_allocator());
        std::allocator_traits<SlotAllocator>::deallocate(slots, index_, std::size_t{index_[0]} + 1);
        index_ = nullptr;
    }

    Entries entries_;
    // The slot count, then the slots (position + 1, 0 = empty); the map's
    // own allocator provides it, so a map in an arena has its index there.
    std::uint32_t* index_ = nullptr;
};

}  // namespace Jsonf
