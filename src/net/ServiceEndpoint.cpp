#include "net/ServiceEndpoint.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

#include "net/NetError.h"

namespace Lumavell::Net {

namespace {

// inet_pton takes only the full four-part form, so "10.1" is refused. The parsed address itself is
// not used.
bool IsIpv4(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1;
}

bool IsIpv6(const std::string& host) {
    in6_addr address{};
    return inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

bool AllDigitsAndDots(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// Letters, digits and inner hyphens, labels of 1 to 63 characters, 253 in all.
bool IsDnsName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    std::size_t start = 0;
    // The `<=` gives a trailing dot one more round: for "a.b." start becomes 4, equal to the size,
    // and the empty label is refused. For "a.b" start ends at 4, past the size of 3, and the loop
    // stops.
    while (start <= host.size()) {
        std::size_t end = host.find('.', start);
        if (end == std::string_view::npos) end = host.size();
        std::string_view label = host.substr(start, end - start);
        // The empty test must come first, as front() and back() are undefined on an empty view.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
        }
        start = end + 1;
    }
    return true;
}

}  // namespace

bool ServiceEndpoint::IsIpAddress() const { return IsIpv4(host) || IsIpv6(host); }

std::string ServiceEndpoint::Url() const {
    std::string text = "wss://";
    text += IsIpv6(host) ? "[" + host + "]" : host;
    text += ":" + std::to_string(port);
    text += path;
    return text;
}

ServiceEndpoint ParseServiceUrl(std::string_view url, std::string_view origin) {
    // Builds the error and leaves the throw to the caller, so each exit stays visible. At most 200
    // characters of the address are quoted.
    auto fail = [&](const std::string& problem) -> NetError {
        return NetError(std::string(origin) + ": \"" + std::string(url.substr(0, 200)) + "\" is no service address (" +
                        problem + "); expected wss://host[:port]/path");
    };
    // Leaves only visible ASCII for the steps below. An international host name must therefore
    // come in its ASCII "xn--" form.
    for (char c : url) {
        auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7f) throw fail("it holds a space, a control or a non-ASCII character");
    }
    constexpr std::string_view scheme = "wss://";
    if (url.size() < scheme.size() || !std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
            return a == std::tolower(static_cast<unsigned char>(b));
        })) {
        throw fail("only the secure scheme wss:// is accepted");
    }
    if (url.find('#') != std::string_view::npos) throw fail("it has a fragment");
    std::string_view rest = url.substr(scheme.size());
    // npos is the largest size_t, so min picks the mark that exists, or npos when neither does. In
    // "host?x=/a" the '?' at 4 wins over the '/' at 7.
    std::size_t authorityEnd = std::min(rest.find('/'), rest.find('?'));
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view path = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos) throw fail("user names and passwords do not belong in it");

    ServiceEndpoint endpoint;
    std::string_view portText;
    bool hasPort = false;
    // Handled apart because the address's own colons would mislead the port search in the other
    // branch. "[::1]:8443" splits into "::1" and ":8443".
    if (!authority.empty() && authority.front() == '[') {
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos) throw fail("an IPv6 address without its closing bracket");
        endpoint.host = std::string(authority.substr(1, close - 1));
        if (!IsIpv6(endpoint.host)) throw fail("\"" + endpoint.host + "\" is no IPv6 address");
        std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') throw fail("text after the IPv6 address");
            hasPort = true;
            portText = after.substr(1);
        }
    } else {
        // Cuts at the first colon, so an IPv6 address without brackets fails: "fe80::1" leaves
        // ":1" as its port.
        std::size_t colon = authority.find(':');
        std::string_view host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            hasPort = true;
            portText = authority.substr(colon + 1);
        }
        if (host.empty()) throw fail("no host");
        endpoint.host.resize(host.size());
        std::transform(host.begin(), host.end(), endpoint.host.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
        if (AllDigitsAndDots(endpoint.host) ? !IsIpv4(endpoint.host) : !IsDnsName(endpoint.host)) {
            throw fail("\"" + endpoint.host + "\" is no host name or IPv4 address");
        }
    }
    // Tells "host:", which is refused for its empty port, from "host", which keeps the endpoint's
    // initial port.
    if (hasPort) {
        // Five digits at most keep std::stoi within range; "99999" gets through here and fails the
        // range check below. Leading zeros are accepted, so "00080" is 80.
        if (portText.empty() || portText.size() > 5 ||
            !std::all_of(portText.begin(), portText.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            throw fail("the port is no number");
        }
        int port = std::stoi(std::string(portText));
        if (port < 1 || port > 65535) throw fail("the port is not between 1 and 65535");
        endpoint.port = static_cast<std::uint16_t>(port);
    }
    // The stored path starts with '/': nothing becomes "/", "?v=1" becomes "/?v=1", and "/rpc?v=1"
    // stays as it is, query included.
    if (path.empty()) endpoint.path = "/";
    else if (path.front() == '?') endpoint.path = "/" + std::string(path);
    else endpoint.path = std::string(path);
    return endpoint;
}

}  // namespace Lumavell::Net
