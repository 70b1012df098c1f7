/*
 * Sorts the words after a subcommand into valued options, flags and plain words, and answers
 * lookups on the result. The caller passes the names it knows, and any other word starting with
 * two dashes ends the parse with UsageError. Required and Number both build on Value, which
 * reports a missing option as an empty optional.
 */
#include "CommandLine.h"

#include <charconv>

namespace Lumavell::Server::Tool {

std::optional<std::string> Arguments::Value(const std::string& option) const {
    auto found = values.find(option);
    if (found == values.end()) return std::nullopt;
    return found->second;
}

std::string Arguments::Required(const std::string& option) const {
    auto value = Value(option);
    if (!value) throw UsageError("The option " + option + " is required");
    return *value;
}

long Arguments::Number(const std::string& option, long fallback, long low, long high) const {
    auto value = Value(option);
    if (!value) return fallback;
    long number = 0;
    auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
    // from_chars stops at the first character it cannot use, so the end check refuses "80x"; an
    // empty value gives an error code. Both low and high are accepted.
    if (error != std::errc() || end != value->data() + value->size() || number < low || number > high) {
        throw UsageError("The option " + option + " takes a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not \"" + *value + "\"");
    }
    return number;
}

Arguments ParseArguments(const std::vector<std::string>& args, const std::set<std::string>& valued,
                         const std::set<std::string>& flags) {
    Arguments parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (valued.count(arg)) {
            if (i + 1 >= args.size()) throw UsageError("The option " + arg + " needs a value");
            // The next word is taken whatever it looks like, and a repeated option keeps its last
            // value.
            parsed.values[arg] = args[++i];
        } else if (flags.count(arg)) {
            parsed.flags.insert(arg);
        } else if (arg.rfind("--", 0) == 0) {
            throw UsageError("Unknown option " + arg);
        } else {
            parsed.words.push_back(arg);
        }
    }
    return parsed;
}

}  // namespace Lumavell::Server::Tool
