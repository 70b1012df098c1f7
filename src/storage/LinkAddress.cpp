/*
 * Checks a link by plain scanning, without decoding or normalising it; each test can only refuse,
 * and what is left passes.
 */
#include "storage/LinkAddress.h"

#include <cctype>

namespace Lumavell::Storage {

bool IsHttpsLink(std::string_view url) {
    constexpr std::string_view SCHEME = "https://";
    // The bare scheme, 8 bytes, is refused here, which also keeps rest non-empty for front().
    if (url.size() <= SCHEME.size() || url.size() > 2000) return false;
    for (std::size_t i = 0; i < SCHEME.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != SCHEME[i]) return false;
    }
    const std::string_view rest = url.substr(SCHEME.size());
    // A host comes first: not a path, a query or credentials.
    if (rest.front() == '/' || rest.front() == '?' || rest.front() == '#' || rest.front() == '@' ||
        rest.front() == ':') {
        return false;
    }
    // Without a delimiter this is npos and substr takes all of rest. "user@host" is refused,
    // "host/@name" passes.
    const std::size_t authorityEnd = rest.find_first_of("/?#");
    if (rest.substr(0, authorityEnd).find('@') != std::string_view::npos) return false;
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '\\' || c == '"' || c == '<' || c == '>') return false;
    }
    return true;
}

}  // namespace Lumavell::Storage
