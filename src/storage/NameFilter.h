#pragma once
// Entry-name filters for archive extraction: a list of regular expressions
// separated by ';'. A leading '-' marks an exclusion, a leading '+' (or none)
// an inclusion. A name passes when some inclusion matches it (or there is no
// inclusion) and no exclusion does; matching finds the pattern anywhere in
// the name. No filter text passes everything.

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace Lumavell::Storage {

class NameFilter {
public:
    // Throws std::invalid_argument naming the filter text when a pattern is not a regular expression.
    explicit NameFilter(const std::optional<std::string>& filter);
    bool IsMatch(const std::string& name) const;

private:
    std::vector<std::regex> inclusions_;
    std::vector<std::regex> exclusions_;
};

}  // namespace Lumavell::Storage
