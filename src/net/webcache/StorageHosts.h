#pragma once
// The hosts the catalogue's covers and MIDI files are stored on, and the
// rewrite that sends downloads to the regional copy when the player chose the
// regional endpoint (AppConfigProto::networkEndpoint 1).

#include <string>
#include <string_view>

namespace Lumavell::Net {

struct StorageHosts {
    // Scheme and host, without a trailing '/': "https://storage.example".
    std::string storageHost;
    // Scheme, host and bucket path: "https://bucket.example/storage".
    std::string fallbackStorageBucket;
    std::string regionalStorageHost;
};

// The address to download: with endpoint 1, an address under the storage
// host or the fallback bucket moves to the regional host (the rest of the
// address kept); any other address, or any other endpoint, is unchanged.
// A prefix matches only whole: "https://storage.example.evil" is not under
// "https://storage.example". Empty prefixes match nothing.
std::string RewriteStorageAddress(std::string_view url, const StorageHosts& hosts, int networkEndpoint);

}  // namespace Lumavell::Net
