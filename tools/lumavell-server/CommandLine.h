#pragma once
// The admin command line's arguments after the subcommand: options with a
// value (--port 8443), flags (--dev) and plain words, read strictly so a
// misspelt option is an error and not silently ignored.

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace Lumavell::Server::Tool {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Arguments {
    std::map<std::string, std::string> values;  // "--port" → "8443"
    std::set<std::string> flags;                // "--dev"
    std::vector<std::string> words;             // everything else, in order

    bool Has(const std::string& flag) const { return flags.count(flag) > 0; }
    std::optional<std::string> Value(const std::string& option) const;
    // Throws UsageError naming the option when it is missing.
    std::string Required(const std::string& option) const;
    // A whole number in [low, high]; `fallback` when absent. Throws UsageError.
    long Number(const std::string& option, long fallback, long low, long high) const;
};

// `valued`: the options that take a value; `flags`: those that do not. Any
// other word starting with "--" is a UsageError.
Arguments ParseArguments(const std::vector<std::string>& args, const std::set<std::string>& valued,
                         const std::set<std::string>& flags);

}  // namespace Lumavell::Server::Tool
