#pragma once
// The plain HTTPS side of the service, without the socket: one request in,
// one response out. MIDI files by hash, covers by name and the registration
// page; every other path is "Not found". Names from the path are checked
// against a strict pattern before the backend sees them, so nothing like
// "../" or an encoded slash ever reaches storage.

#include <string>
#include <string_view>
#include <vector>

#include "server/SiteBackend.h"

namespace Lumavell::Server::Front {

struct SiteRequest {
    std::string method;  // "GET", "POST", ...
    std::string target;  // path and query as sent
    std::string contentType;
    std::string body;
    std::string address;  // the peer's IP address
};

struct SiteResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    // Extra headers: name, value.
    std::vector<std::pair<std::string, std::string>> headers;
};

// A whole request body beyond this is refused before it is read.
inline constexpr std::size_t MAX_SITE_BODY = 16 * 1024;

// 32 lower-case hexadecimal digits.
bool IsMidiHash(std::string_view text);
// Letters, digits, '.', '_' and '-', not starting with '.', at most 128.
bool IsPlainFileName(std::string_view text);

// May block (the backend reads storage): run it off the network thread.
SiteResponse RouteSite(SiteBackend& backend, const SiteRequest& request);

}  // namespace Lumavell::Server::Front
