/*
 * Gathers the web cache's options from the settings, data folder and catalogue. Size limit, hosts
 * and certificate are copied once, here; the endpoint is read again at each call of its hook. The
 * keep hook looks keys up in a hash set refilled from the catalogue's list.
 */
#include "app/AppWebCache.h"

#include <memory>
#include <string>
#include <unordered_set>

namespace Lumavell::Levels {

namespace {

// The hashes of the catalogue's MIDIs, gathered again only when the list was rebuilt.
class CatalogueMidis {
public:
    explicit CatalogueMidis(const Storage::ResourceStorage& catalogue) : catalogue_(catalogue) {}
    bool Holds(const std::string& key) {
        const auto& list = catalogue_.MidiProtoList();
        // The starting null and 0 match only an empty list, for which the empty set is already
        // right.
        if (list.data() != seenData_ || list.size() != seenSize_) {
            hashes_.clear();
            for (const auto& midi : list) {
                // Entries that are null, lack a hash or have localFile set are not held.
                if (midi && midi->hash && !midi->localFile) hashes_.insert(*midi->hash);
            }
            seenData_ = list.data();
            seenSize_ = list.size();
        }
        return hashes_.contains(key);
    }

private:
    const Storage::ResourceStorage& catalogue_;
    const void* seenData_ = nullptr;
    std::size_t seenSize_ = 0;
    std::unordered_set<std::string> hashes_;
};

}  // namespace

Net::WebCache::Options MakeWebCacheOptions(const std::filesystem::path& dataDirectory, GameScheduler& scheduler,
                                           const Storage::ResourceStorage& catalogue) {
    const auto& config = scheduler.appConfig;
    Net::WebCache::Options options;
    options.rootPath = dataDirectory / Net::WebCache::FOLDER;
    // MiB to bytes: 256 gives 268435456. Widening before the shift keeps 2048 and more from
    // overflowing 32 bits.
    options.sizeLimit = static_cast<std::uint64_t>(config.webCacheSizeMiB) << 20;
    options.hosts = {config.storageHost, config.fallbackStorageBucket, config.regionalStorageHost};
    options.networkEndpoint = [&scheduler] { return scheduler.appConfig.networkEndpoint; };
    // A self-hosted service serves its files with the certificate its connection trusts.
    options.http.caFile = config.serviceCaFile;
    // Shared, so that copies of the hook use one set.
    auto midis = std::make_shared<CatalogueMidis>(catalogue);
    options.keep = [midis](const std::string& key) { return midis->Holds(key); };
    options.postToMain = [&scheduler](std::function<void()> action) { scheduler.ExecuteOnMain(std::move(action)); };
    return options;
}

}  // namespace Lumavell::Levels
