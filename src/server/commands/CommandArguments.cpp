/*
 * Reads typed members out of a JSON request object and turns each mismatch into a CommandError.
 * The constructor settles whether there is an object at all, and the typed readers then fetch
 * their member through Required before checking its kind and range. Only a pointer to the given
 * value is kept, so that value must outlive the reader.
 */
#include "server/commands/CommandArguments.h"

#include <cmath>
#include <limits>

namespace Lumavell::Server {

namespace {

std::string Quoted(std::string_view member) { return "\"" + std::string(member) + "\""; }

CommandError WrongKind(std::string_view member, const char* wanted, const Jsonf::Value& value) {
    return CommandError("Argument " + Quoted(member) + " must be " + wanted + ", not " +
                        Jsonf::KindName(value.GetKind()));
}

}  // namespace

CommandArguments::CommandArguments(const Jsonf::Value& args) {
    // Null leaves object_ unset, so a later read of a required member reports it as missing.
    if (args.IsNull()) return;
    if (!args.IsObject()) {
        throw CommandError(std::string("The arguments must be an object, not ") + Jsonf::KindName(args.GetKind()));
    }
    object_ = &args;
}

const Jsonf::Value& CommandArguments::Required(std::string_view member) const {
    // A member that is present but null is found here, so it fails later as the wrong kind, not as
    // missing.
    const Jsonf::Value* value = object_ != nullptr ? object_->Find(member) : nullptr;
    if (value == nullptr) throw CommandError("Missing argument " + Quoted(member));
    return *value;
}

std::string CommandArguments::String(std::string_view member, std::size_t maxBytes) const {
    const Jsonf::Value& value = Required(member);
    const Jsonf::String* text = value.TryString();
    if (text == nullptr) throw WrongKind(member, "a string", value);
    if (text->size() > maxBytes) {
        throw CommandError("Argument " + Quoted(member) + " is longer than " + std::to_string(maxBytes) + " bytes");
    }
    // The store keeps texts byte for byte but cannot keep a NUL.
    if (text->find('\0') != Jsonf::String::npos) {
        throw CommandError("Argument " + Quoted(member) + " contains a NUL character");
    }
    return std::string(*text);
}

std::optional<std::string> CommandArguments::OptionalString(std::string_view member, std::size_t maxBytes) const {
    const Jsonf::Value* value = object_ != nullptr ? object_->Find(member) : nullptr;
    // Absent and null both mean "not given"; a value of another kind still goes to String and is
    // refused there.
    if (value == nullptr || value->IsNull()) return std::nullopt;
    return String(member, maxBytes);
}

double CommandArguments::Number(std::string_view member) const {
    const Jsonf::Value& value = Required(member);
    const double* number = value.TryNumber();
    if (number == nullptr) throw WrongKind(member, "a number", value);
    // NaN must stop here: it compares false with both ends of a range, so a caller's test such as
    // "below 0 or above 1" would let it pass.
    if (!std::isfinite(*number)) throw CommandError("Argument " + Quoted(member) + " must be a finite number");
    return *number;
}

std::int32_t CommandArguments::Int32(std::string_view member) const {
    const Jsonf::Value& value = Required(member);
    const double* number = value.TryNumber();
    if (number == nullptr) throw WrongKind(member, "an integer", value);
    constexpr double LOWEST = std::numeric_limits<std::int32_t>::min();
    constexpr double HIGHEST = std::numeric_limits<std::int32_t>::max();
    // The range is tested before the cast because converting an out-of-range double is undefined.
    // The negated form also refuses NaN. For example, 3.0 passes, 3.5 fails because its truncation
    // is 3, and 2147483648 fails as one above the highest value.
    if (!(*number >= LOWEST && *number <= HIGHEST) || std::trunc(*number) != *number) {
        throw CommandError("Argument " + Quoted(member) + " must be a 32-bit integer");
    }
    return static_cast<std::int32_t>(*number);
}

bool CommandArguments::Bool(std::string_view member) const {
    const Jsonf::Value& value = Required(member);
    const bool* flag = value.TryBool();
    if (flag == nullptr) throw WrongKind(member, "a boolean", value);
    return *flag;
}

bool IsMidiHash(std::string_view text) {
    if (text.size() != 32) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace Lumavell::Server
