#pragma once
// A map from string keys that remembers the order in which keys first
// appeared: enumeration follows that order, and setting an existing key
// replaces its value where it stands. Small maps are searched linearly; from
// a dozen keys on a hash index of positions keeps lookups constant-time, so a
// hostile object with many keys costs no quadratic time.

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

template <class V>
class OrderedMap {
public:
    using key_type = std::string;
    using mapped_type = V;
    using value_type = std::pair<std::string, V>;
    // Iterators expose the entries; change values through them, never keys.
    using iterator = typename std::vector<value_type>::iterator;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    OrderedMap() = default;
    OrderedMap(std::initializer_list<value_type> init) {
        for (const value_type& e : init) Set(e.first, e.second);
    }
    OrderedMap(const OrderedMap& other)
        : entries_(other.entries_),
          index_(other.index_ ? std::make_unique<std::vector<std::uint32_t>>(*other.index_) : nullptr) {}
    OrderedMap(OrderedMap&&) noexcept = default;
    OrderedMap& operator=(const OrderedMap& other) {
        if (this != &other) *this = OrderedMap(other);
        return *this;
    }
    OrderedMap& operator=(OrderedMap&&) noexcept = default;
    ~OrderedMap() = default;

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
        index_.reset();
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
        return Append(std::string(key), V{});
    }
    V& operator[](std::string&& key) {
        std::size_t pos = Position(key);
        if (pos != npos) return entries_[pos].second;
        return Append(std::move(key), V{});
    }
    V& operator[](const char* key) { return (*this)[std::string_view(key)]; }
    V& operator[](const std::string& key) { return (*this)[std::string_view(key)]; }

    // Replaces the value in place, or appends the key at the end.
    V& Set(std::string key, V value) {
        std::size_t pos = Position(key);
        if (pos != npos) {
            entries_[pos].second = std::move(value);
            return entries_[pos].second;
        }
        return Append(std::move(key), std::move(value));
    }

    // Adds a new key; returns false (and changes nothing) if it is present.
    bool TryAdd(std::string key, V value) {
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
            for (std::size_t i = 0; i < entries_.size(); ++i) {
                const std::string& k = entries_[i].first;
                if (k.size() == key.size() && std::string_view(k) == key) return i;
            }
            return npos;
        }
        const std::vector<std::uint32_t>& slots = *index_;
        std::size_t mask = slots.size() - 1;
        for (std::size_t s = Hash(key) & mask;; s = (s + 1) & mask) {
            std::uint32_t slot = slots[s];
            if (slot == 0) return npos;
            if (std::string_view(entries_[slot - 1].first) == key) return slot - 1;
        }
    }

    V& Append(std::string&& key, V&& value) {
        entries_.emplace_back(std::move(key), std::move(value));
        if (index_) {
            if (entries_.size() * 2 > index_->size()) RebuildIndex();
            else Insert(entries_.size() - 1);
        } else if (entries_.size() >= kIndexFrom) {
            RebuildIndex();
        }
        return entries_.back().second;
    }

    void Insert(std::size_t pos) {
        std::vector<std::uint32_t>& slots = *index_;
        std::size_t mask = slots.size() - 1;
        std::size_t s = Hash(entries_[pos].first) & mask;
        while (slots[s] != 0) s = (s + 1) & mask;
        slots[s] = static_cast<std::uint32_t>(pos + 1);
    }

    void RebuildIndex() {
        if (entries_.size() < kIndexFrom) {
            index_.reset();
            return;
        }
        std::size_t capacity = 32;
        while (capacity < entries_.size() * 4) capacity *= 2;
        index_ = std::make_unique<std::vector<std::uint32_t>>(capacity, 0u);
        for (std::size_t i = 0; i < entries_.size(); ++i) Insert(i);
    }

    std::vector<value_type> entries_;
    std::unique_ptr<std::vector<std::uint32_t>> index_;  // slot = position + 1, 0 = empty
};

}  // namespace Jsonf
