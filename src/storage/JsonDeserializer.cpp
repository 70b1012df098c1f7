/*
 * Converts single JSON values to C++ scalars for the templates in the header, which pick one of
 * these functions by the target type and deal with null beforehand. Each conversion switches on
 * the value's kind: numbers are rounded and range-checked, strings are trimmed and must parse to
 * their last character, and other kinds fail. Failures leave as JsonError, and the record filler
 * adds the member's name on the way out.
 */
#include "storage/JsonDeserializer.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Jsonf::Detail {

namespace {

std::string_view Trim(std::string_view s) {
    // Besides the blank and the characters from tab to carriage return, a NUL byte at either end
    // is dropped.
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\0'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Folds only a, so b must be given in lower case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

[[noreturn]] void ThrowText(const char* what, std::string_view text) {
    throw JsonError(std::string("Cannot convert the string \"") + std::string(text) + "\" to " + what);
}

// Rounds to the nearest integer, ties to even.
double RoundHalfEven(double v) {
    double r = std::round(v);
    // At a tie std::round goes away from zero, so the even neighbour is found by halving: 2.5
    // gives 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
    if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
    return r;
}

// An integer text in the invariant form: blanks around, an optional sign.
bool ParseIntegerText(std::string_view text, bool& negative, std::uint64_t& magnitude) {
    std::string_view t = Trim(text);
    negative = false;
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    if (t.empty()) return false;
    // An unsigned from_chars takes no sign, so "+-5" fails here. So does a magnitude above 64
    // bits, which callers then report as not being an integer.
    auto r = std::from_chars(t.data(), t.data() + t.size(), magnitude);
    return r.ec == std::errc() && r.ptr == t.data() + t.size();
}

}  // namespace

// Declared noreturn in the header, which is why the conversions below can end in a call to it
// without returning a value.
void ThrowExpected(const char* what, const Value& found) {
    throw JsonError(std::string("Expected ") + what + ", found a JSON " + KindName(found.GetKind()));
}

// Each nested record adds its own prefix as the error passes through, so the outermost member
// comes first: "In member a: In member b: ...".
void ThrowInMember(std::string_view member, const JsonError& inner) {
    throw JsonError("In member " + std::string(member) + ": " + inner.Message());
}

void ThrowEnumName(std::string_view name) { throw JsonError("Unknown enumeration name \"" + std::string(name) + "\""); }

void ThrowDuplicateKey() { throw JsonError("A map key appears twice"); }

bool ToBoolean(const Value& v) {
    switch (v.GetKind()) {
        case Kind::Bool: return v.AsBool();
        case Kind::Number: return v.AsNumber() != 0.0;
        case Kind::String: {
            std::string_view t = Trim(v.AsString());
            if (EqualsIgnoreCase(t, "true")) return true;
            if (EqualsIgnoreCase(t, "false")) return false;
            ThrowText("a boolean", v.AsString());
        }
        default: ThrowExpected("a boolean", v);
    }
}

double ToDouble(const Value& v) {
    switch (v.GetKind()) {
        case Kind::Number: return v.AsNumber();
        case Kind::Bool: return v.AsBool() ? 1.0 : 0.0;
        case Kind::String: {
            std::string_view t = Trim(v.AsString());
            // from_chars does not accept a leading plus.
            if (!t.empty() && t[0] == '+') t.remove_prefix(1);
            double d = 0;
            auto r = std::from_chars(t.data(), t.data() + t.size(), d);
            if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) ThrowText("a number", v.AsString());
            return d;
        }
        default: ThrowExpected("a number", v);
    }
}

float ToFloat(const Value& v) {
    double d = ToDouble(v);
    constexpr double maxFloat = std::numeric_limits<float>::max();
    // Beyond this a double no longer rounds to the largest float but to infinity.
    constexpr double overflow = 3.4028235677973366e38;
    if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
    // Converting a double outside float's range is undefined behaviour, so these values,
    // infinities included, are settled by hand and never reach the cast at the end.
    if (std::fabs(d) > maxFloat) {
        float f = std::fabs(d) < overflow ? std::numeric_limits<float>::max() : std::numeric_limits<float>::infinity();
        return d < 0 ? -f : f;
    }
    return static_cast<float>(d);
}

std::int64_t ToSigned(const Value& v, int bits) {
    // A power of two is exact as a double, whereas the largest 64-bit integer is not; hence the
    // strict comparison with limit below.
    const double limit = std::ldexp(1.0, bits - 1);
    switch (v.GetKind()) {
        case Kind::Bool: return v.AsBool() ? 1 : 0;
        case Kind::Number: {
            double r = RoundHalfEven(v.AsNumber());
            // Tested after rounding: for 8 bits 127.5 becomes 128 and fails, while -128.5 becomes
            // -128 and passes. Written as a negation so that NaN fails too, before the cast.
            if (!(r >= -limit && r < limit))
                throw JsonError("The number " + ShortestText(v.AsNumber()) + " is out of range for a " +
                                std::to_string(bits) + "-bit integer");
            return static_cast<std::int64_t>(r);
        }
        case Kind::String: {
            bool negative;
            std::uint64_t magnitude;
            if (!ParseIntegerText(v.AsString(), negative, magnitude)) ThrowText("an integer", v.AsString());
            // The negative side reaches one further: for 8 bits max is 127, or 128 after a minus
            // sign.
            std::uint64_t max = (std::uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
            if (magnitude > max) ThrowText("an integer in range", v.AsString());
            // Negated while still unsigned, where wrapping is defined, so the lowest 64-bit value
            // converts without overflow.
            return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
        }
        default: ThrowExpected("an integer", v);
    }
}

std::uint64_t ToUnsigned(const Value& v, int bits) {
    const double limit = std::ldexp(1.0, bits);
    switch (v.GetKind()) {
        case Kind::Bool: return v.AsBool() ? 1 : 0;
        case Kind::Number: {
            double r = RoundHalfEven(v.AsNumber());
            // -0.5 rounds to negative zero, which passes as 0; for 8 bits 255.5 becomes 256 and
            // fails.
            if (!(r >= 0.0 && r < limit))
                throw JsonError("The number " + ShortestText(v.AsNumber()) + " is out of range for an unsigned " +
                                std::to_string(bits) + "-bit integer");
            return static_cast<std::uint64_t>(r);
        }
        case Kind::String: {
            bool negative;
            std::uint64_t magnitude;
            if (!ParseIntegerText(v.AsString(), negative, magnitude)) ThrowText("an integer", v.AsString());
            // Shifting a 64-bit value by 64 is undefined, so the full width has its own case.
            std::uint64_t max = bits >= 64 ? std::numeric_limits<std::uint64_t>::max() : (std::uint64_t{1} << bits) - 1;
            // "-0" is accepted as zero; other negative texts fail.
            if ((negative && magnitude != 0) || magnitude > max)
                ThrowText("an unsigned integer in range", v.AsString());
            return magnitude;
        }
        default: ThrowExpected("an integer", v);
    }
}

std::string ToString(const Value& v) {
    switch (v.GetKind()) {
        case Kind::String: return std::string(v.AsString());
        // Capitalised, yet ToBoolean reads these words back because it ignores case.
        case Kind::Bool: return v.AsBool() ? "True" : "False";
        case Kind::Number: return ShortestText(v.AsNumber());
        default: ThrowExpected("a string", v);
    }
}

char ToChar(const Value& v) {
    if (!v.IsString()) ThrowExpected("a one-character string", v);
    // Counts bytes, so a letter that takes several bytes in UTF-8 is refused.
    if (v.AsString().size() != 1) ThrowText("a single character", v.AsString());
    return v.AsString()[0];
}

// Wraps the text as a string value so that it follows the integer string rules: "2.5" fails
// instead of being rounded. A large unsigned result may turn negative in the return type, but
// ToEnum's cast to the underlying type restores it.
std::int64_t ParseEnumNumber(std::string_view text, bool isSigned, int bits) {
    Value v{std::string(text)};
    return isSigned ? ToSigned(v, bits) : static_cast<std::int64_t>(ToUnsigned(v, bits));
}

}  // namespace Jsonf::Detail
