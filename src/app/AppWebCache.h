#pragma once
// The run's web cache as the application sets it up: in the data folder's
// "WebCache", its limit and storage hosts from the app settings, results
// through the scheduler's main-thread queue, and the catalogue's own MIDI
// files (bundled or downloaded, named by hash in the same folder) never evicted.

#include <filesystem>

#include "app/GameScheduler.h"
#include "net/webcache/WebCache.h"
#include "storage/ResourceStorage.h"

namespace Lumavell::Levels {

// The scheduler and the catalogue must outlive the cache.
Net::WebCache::Options MakeWebCacheOptions(const std::filesystem::path& dataDirectory, GameScheduler& scheduler,
                                           const Storage::ResourceStorage& catalogue);

}  // namespace Lumavell::Levels
