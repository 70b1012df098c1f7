#pragma once
// Strict reading of a request's argument object: a member that is missing or
// of the wrong kind is an error naming the member, never a default. Texts
// are taken as given (the store binds them as parameters).

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "storage/JsonValue.h"

namespace Lumavell::Server {

// A request the caller got wrong: its text goes back as the call's error.
struct CommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class CommandArguments {
public:
    // `args` must be an object; null stands for an empty one (a command
    // without arguments may be sent either way).
    explicit CommandArguments(const Jsonf::Value& args);

    std::string String(std::string_view member, std::size_t maxBytes = DEFAULT_MAX_TEXT_BYTES) const;
    std::optional<std::string> OptionalString(std::string_view member,
                                              std::size_t maxBytes = DEFAULT_MAX_TEXT_BYTES) const;
    // A number with no fraction within the signed 32-bit range.
    std::int32_t Int32(std::string_view member) const;
    double Number(std::string_view member) const;
    bool Bool(std::string_view member) const;

    // Longest text member taken by default: names, queries and hashes are far
    // shorter, comments and stack traces fit.
    static constexpr std::size_t DEFAULT_MAX_TEXT_BYTES = 64 * 1024;

private:
    const Jsonf::Value& Required(std::string_view member) const;

    const Jsonf::Value* object_ = nullptr;  // null: no members
};

// A MIDI hash as the service keys MIDIs: 32 lower-case hexadecimal digits.
bool IsMidiHash(std::string_view text);

}  // namespace Lumavell::Server
