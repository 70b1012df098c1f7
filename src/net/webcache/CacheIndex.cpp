/*
 * Keeps the size and last use of each cached file in a map, with total_ as the sum of the sizes,
 * so that Evict can bring the folder under a byte limit. Scan rebuilds both from the disk; Record,
 * Touch and Forget then change only these figures, not the files.
 */
#include "net/webcache/CacheIndex.h"

#include <algorithm>

#include "net/webcache/CacheKey.h"
#include "toolkit/AtomicFile.h"
#include "toolkit/Log.h"

namespace fs = std::filesystem;

namespace Lumavell::Net {

void CacheIndex::Scan() {
    entries_.clear();
    total_ = 0;
    std::error_code error;
    if (!fs::is_directory(root_, error)) return;
    if (int removed = Systemf::RemoveStaleTemporaries(root_); removed > 0)
        Systemf::Log::Info("Web cache: removed " + std::to_string(removed) + " unfinished downloads");
    for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        std::string key = it->path().filename().string();
        if (!IsPlainFileName(key)) continue;
        Entry entry{it->file_size(fileError), it->last_write_time(fileError)};
        if (fileError) continue;
        total_ += entry.size;
        entries_[key] = entry;
    }
}

void CacheIndex::Record(const std::string& key, std::uint64_t size) {
    auto [it, added] = entries_.try_emplace(key);
    // A key recorded again replaces its old size: 100 bytes, then 300, adds 200 to the total.
    if (!added) total_ -= it->second.size;
    it->second = {size, fs::file_time_type::clock::now()};
    total_ += size;
}

void CacheIndex::Touch(const std::string& key) {
    auto it = entries_.find(key);
    if (it != entries_.end()) it->second.lastUse = fs::file_time_type::clock::now();
}

void CacheIndex::Forget(const std::string& key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return;
    total_ -= it->second.size;
    entries_.erase(it);
}

// With a limit of 100 and files of 60, 50 and 40 bytes, oldest first, only the 60 goes, leaving
// 90. Kept or unremovable files are passed over, so the total may stay above the limit.
std::vector<std::string> CacheIndex::Evict(std::uint64_t limit, const Keep& keep) {
    std::vector<std::string> removed;
    if (total_ <= limit) return removed;
    std::vector<std::pair<fs::file_time_type, const std::string*>> byAge;
    byAge.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) byAge.emplace_back(entry.lastUse, &key);
    std::sort(byAge.begin(), byAge.end(), [](const auto& a, const auto& b) {
        // Equal times fall back to the key, which makes the order repeatable.
        return a.first != b.first ? a.first < b.first : *a.second < *b.second;
    });
    std::uint64_t remaining = total_;
    for (const auto& [time, key] : byAge) {
        if (remaining <= limit) break;
        if (keep && keep(*key)) continue;
        std::error_code error;
        fs::remove(root_ / *key, error);
        if (error && error != std::errc::no_such_file_or_directory) {
            Systemf::Log::Warning("Web cache: cannot remove " + *key + ": " + error.message());
            continue;
        }
        remaining -= entries_.at(*key).size;
        removed.push_back(*key);
    }
    // Entries are erased only now because byAge points at keys inside the map.
    for (const std::string& key : removed) Forget(key);
    if (!removed.empty())
        Systemf::Log::Info("Web cache: removed " + std::to_string(removed.size()) + " least recently used files");
    return removed;
}

}  // namespace Lumavell::Net
