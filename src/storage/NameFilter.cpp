/*
 * Splits a filter text into compiled inclusion and exclusion patterns once, in the constructor, so
 * that IsMatch only has to search them.
 */
#include "storage/NameFilter.h"

#include <stdexcept>

namespace Lumavell::Storage {

NameFilter::NameFilter(const std::optional<std::string>& filter) {
    if (!filter) return;
    std::size_t start = 0;
    // The last part sets start to size + 1, which ends the loop. "a;-b" gives the inclusion "a"
    // and the exclusion "b"; the empty part after a trailing ';' is skipped.
    while (start <= filter->size()) {
        std::size_t end = filter->find(';', start);
        if (end == std::string::npos) end = filter->size();
        std::string pattern = filter->substr(start, end - start);
        start = end + 1;
        if (pattern.empty()) continue;
        bool exclude = pattern.front() == '-';
        // Only one sign is removed: "--x" excludes names that contain "-x".
        if (exclude || pattern.front() == '+') pattern.erase(0, 1);
        try {
            (exclude ? exclusions_ : inclusions_).emplace_back(pattern, std::regex::ECMAScript);
        } catch (const std::regex_error& e) {
            throw std::invalid_argument("Bad name filter \"" + *filter + "\": " + e.what());
        }
    }
}

bool NameFilter::IsMatch(const std::string& name) const {
    bool included = inclusions_.empty();
    for (const auto& pattern : inclusions_) {
        if (std::regex_search(name, pattern)) {
            included = true;
            break;
        }
    }
    if (!included) return false;
    for (const auto& pattern : exclusions_) {
        // Exclusions are tried last and win over a matching inclusion.
        if (std::regex_search(name, pattern)) return false;
    }
    return true;
}

}  // namespace Lumavell::Storage
