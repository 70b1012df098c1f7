#pragma once
// Composite format strings with numbered placeholders, as the player-visible
// texts use them: "{0}", "{1:N0}", "{0:F2}", "{0:P}", "{0,-8}", "{{" for a brace.
// Output is culture-invariant: '.' for decimals, ',' between thousands, "12.50 %".

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace Systemf {

class FormatArg {
public:
    using Value = std::variant<std::int64_t, std::uint64_t, double, float, bool, std::string>;

    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_signed_v<T>) FormatArg(T v)
        : value_(static_cast<std::int64_t>(v)) {}
    template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && std::is_unsigned_v<T>) FormatArg(T v)
        : value_(static_cast<std::uint64_t>(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(float v) : value_(v) {}
    FormatArg(bool v) : value_(v) {}
    FormatArg(const char* v) : value_(std::string(v)) {}
    FormatArg(std::string_view v) : value_(std::string(v)) {}
    FormatArg(const std::string& v) : value_(v) {}

    const Value& value() const { return value_; }

private:
    Value value_;
};

// Throws std::invalid_argument naming the pattern when a placeholder is malformed
// or its number has no argument.
std::string FormatList(std::string_view pattern, std::initializer_list<FormatArg> args);

template <class... Args>
std::string Format(std::string_view pattern, const Args&... args) {
    return FormatList(pattern, {FormatArg(args)...});
}

// Whether a translation of a format string can stand in for it: both are
// well formed and hold the same placeholders (in any order), so the values
// still find their places. A translation from elsewhere that fails this is
// not shown.
bool SamePlaceholders(std::string_view pattern, std::string_view translation);

// A count with its noun, "1 song" but "0 songs" and "1,024 songs": the
// pattern's "{0:N0}" is the count, and the noun follows it.
std::string FormatCount(std::int64_t count, std::string_view singular, std::string_view plural);

// One value with one specifier ("N0", "F2", "P", ...), as inside a placeholder.
std::string FormatValue(const FormatArg& arg, std::string_view specifier);

}  // namespace Systemf
