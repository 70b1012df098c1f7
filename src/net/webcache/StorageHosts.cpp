#include "net/webcache/StorageHosts.h"

namespace Lumavell::Net {

namespace {

// The prefix, then the end of the address or the start of its path, query or fragment.
bool Under(std::string_view url, std::string_view prefix) {
    if (prefix.empty() || !url.starts_with(prefix)) return false;
    if (url.size() == prefix.size()) return true;
    char next = url[prefix.size()];
    return next == '/' || next == '?' || next == '#';
}

}  // namespace

std::string RewriteStorageAddress(std::string_view url, const StorageHosts& hosts, int networkEndpoint) {
    if (networkEndpoint != 1 || hosts.regionalStorageHost.empty()) return std::string(url);
    for (std::string_view prefix :
         {std::string_view(hosts.fallbackStorageBucket), std::string_view(hosts.storageHost)}) {
        if (Under(url, prefix)) return hosts.regionalStorageHost + std::string(url.substr(prefix.size()));
    }
    return std::string(url);
}

}  // namespace Lumavell::Net
