#pragma once
// Where the service listens: a secure WebSocket address, wss://host[:port]/path.
// Addresses come from the settings, the command line and the environment; each
// is read strictly, so a typo is told at start naming where it came from
// instead of turning into endless failed connection attempts.

#include <cstdint>
#include <string>
#include <string_view>

namespace Lumavell::Net {

struct ServiceEndpoint {
    static constexpr std::uint16_t defaultPort = 443;

    std::string host;  // a DNS name (lower case) or an IP address (IPv6 without brackets)
    std::uint16_t port = defaultPort;
    std::string path = "/";  // starts with '/'; may carry a query

    // The address written back: wss://host:port/path (IPv6 hosts bracketed).
    std::string Url() const;
    bool IsIpAddress() const;

    bool operator==(const ServiceEndpoint&) const = default;
};

// Reads `url`. Throws NetError whose message starts with `origin` (the
// setting, option or variable that held it) and says what is wrong: another
// scheme than wss, no host, a bad port, user info, a fragment, white space or
// control characters.
ServiceEndpoint ParseServiceUrl(std::string_view url, std::string_view origin);

}  // namespace Lumavell::Net
