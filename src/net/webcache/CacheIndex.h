#pragma once
// The sizes and last uses of the web cache's files, so the cache can stay
// under its size limit by removing the least recently used ones. Last uses
// start from the files' modification times (the cache sets them when it
// reads a file) and follow every use during the run. Main thread only.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Lumavell::Net {

class CacheIndex {
public:
    using Keep = std::function<bool(const std::string& key)>;

    explicit CacheIndex(std::filesystem::path root) : root_(std::move(root)) {}

    // Reads the folder (plain files directly in it); removes what a killed
    // run left half written.
    void Scan();
    void Record(const std::string& key, std::uint64_t size);  // written or read now
    void Touch(const std::string& key);
    void Forget(const std::string& key);
    std::uint64_t TotalBytes() const { return total_; }
    std::size_t Count() const { return entries_.size(); }

    // Removes least recently used files until at most `limit` bytes remain,
    // never one for which keep(key) holds. Returns the keys removed.
    std::vector<std::string> Evict(std::uint64_t limit, const Keep& keep);

private:
    struct Entry {
        std::uint64_t size = 0;
        std::filesystem::file_time_type lastUse;
    };
    std::filesystem::path root_;
    std::unordered_map<std::string, Entry> entries_;
    std::uint64_t total_ = 0;
};

}  // namespace Lumavell::Net
