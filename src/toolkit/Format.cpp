/*
 * Builds text from patterns with numbered placeholders such as "{0,8:N0}", and formats single
 * values in the style of the invariant culture. FormatList scans the pattern once, copies literal
 * text, and sends each placeholder's argument through FormatValue, which picks a number style from
 * the specifier. A malformed pattern throws std::invalid_argument, whereas an unknown specifier
 * does not. SamePlaceholders lets a caller check that a translated pattern uses the same
 * placeholders as the original before formatting with it.
 */
#include "toolkit/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Systemf {

namespace {

// Never returns, so the checks in FormatList can call it and carry on below as if the condition
// held.
[[noreturn]] void Malformed(std::string_view pattern, std::string_view why) {
    throw std::invalid_argument("Format string \"" + std::string(pattern) + "\": " + std::string(why));
}

// The fewest digits that still read back as the same double. NaN and the infinities are handled
// first because to_chars spells them differently.
std::string ShortestDouble(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    // The invariant culture writes exponents as E+20 / E-07.
    auto e = s.find('e');
    // Rebuilds the exponent with a capital E, an explicit sign and at least two digits: "1e+20"
    // becomes "1E+20".
    if (e != std::string::npos) {
        std::string mantissa = s.substr(0, e);
        std::string exp = s.substr(e + 1);
        char sign = '+';
        if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) {
            sign = exp[0];
            exp.erase(0, 1);
        }
        while (exp.size() < 2) exp.insert(exp.begin(), '0');
        s = mantissa + "E" + sign + exp;
    }
    return s;
}

std::string ShortestFloat(float v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    auto e = s.find('e');
    // Reads the short text back as a double instead of widening v, so 1e-7f stays "1E-07" and
    // still gets the exponent style above.
    if (e != std::string::npos) return ShortestDouble(std::stod(s));
    return s;
}

std::string Fixed(double v, int decimals) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    // Room for the largest double, 309 digits, with sign, point and the 99 decimals that
    // FormatValue allows. If the text does not fit, the shortest form is returned instead.
    char buf[512];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return ShortestDouble(v);
    std::string s(buf, r.ptr);
    // "-0.00" reads as a sign on nothing; the invariant culture drops it.
    if (s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

// Puts a comma wherever the number of integer digits still to come is a multiple of 3.
// "-1234567.89" has 7 such digits, so commas go in before the 2nd and the 5th: "-1,234,567.89".
// Sign and decimals are copied as they are. The text must not be empty.
std::string Grouped(const std::string& fixed) {
    std::size_t start = (fixed[0] == '-') ? 1 : 0;
    std::size_t dot = fixed.find('.');
    std::size_t intEnd = dot == std::string::npos ? fixed.size() : dot;
    std::string out = fixed.substr(0, start);
    std::size_t digits = intEnd - start;
    for (std::size_t i = 0; i < digits; ++i) {
        if (i > 0 && (digits - i) % 3 == 0) out += ',';
        out += fixed[start + i];
    }
    out += fixed.substr(intEnd);
    return out;
}

// Returns false for bool and string and leaves out untouched; FormatValue then ignores the
// specifier and prints the value plainly.
bool AsDouble(const FormatArg::Value& v, double& out) {
    if (auto p = std::get_if<std::int64_t>(&v)) {
        out = static_cast<double>(*p);
        return true;
    }
    if (auto p = std::get_if<std::uint64_t>(&v)) {
        out = static_cast<double>(*p);
        return true;
    }
    if (auto p = std::get_if<double>(&v)) {
        out = *p;
        return true;
    }
    if (auto p = std::get_if<float>(&v)) {
        out = *p;
        return true;
    }
    return false;
}

std::string Plain(const FormatArg::Value& v) {
    if (auto p = std::get_if<std::int64_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<std::uint64_t>(&v)) return std::to_string(*p);
    if (auto p = std::get_if<double>(&v)) return ShortestDouble(*p);
    if (auto p = std::get_if<float>(&v)) return ShortestFloat(*p);
    if (auto p = std::get_if<bool>(&v)) return *p ? "True" : "False";
    // Whatever was not matched above must be a string: std::get throws for any other alternative,
    // so a type added to the variant needs its own line here.
    return std::get<std::string>(v);
}

}  // namespace

// The specifier is a letter with an optional precision: "N0" is kind N with precision 0, and a
// bare "N" leaves -1, which N, F and P read as 2 decimals. Letter case matters for X alone.
std::string FormatValue(const FormatArg& arg, std::string_view specifier) {
    const FormatArg::Value& v = arg.value();
    if (specifier.empty()) return Plain(v);
    char kind = static_cast<char>(specifier[0] & ~0x20);  // upper-case the letter
    int precision = -1;
    if (specifier.size() > 1) {
        int p = 0;
        // Everything after the letter has to be a number no greater than 99. Otherwise the
        // specifier itself is the result, whatever the value: "0.00" gives the text "0.00".
        auto r = std::from_chars(specifier.data() + 1, specifier.data() + specifier.size(), p);
        if (r.ec != std::errc() || r.ptr != specifier.data() + specifier.size() || p > 99)
            return std::string(specifier);
        precision = p;
    }
    double d = 0;
    if (!AsDouble(v, d)) return Plain(v);
    bool integral = std::holds_alternative<std::int64_t>(v) || std::holds_alternative<std::uint64_t>(v);
    switch (kind) {
        case 'N': return Grouped(Fixed(d, precision < 0 ? 2 : precision));
        case 'F': return Fixed(d, precision < 0 ? 2 : precision);
        // The value is a fraction: 0.5 with "P0" gives "50 %".
        case 'P': return Grouped(Fixed(d * 100.0, precision < 0 ? 2 : precision)) + " %";
        // Works on the integer's own text rather than on d, so large values keep every digit. The
        // precision counts digits without the sign: -7 with "D3" gives "-007".
        case 'D': {
            if (!integral) return Plain(v);
            std::string s = Plain(v);
            bool negative = s[0] == '-';
            std::string digits = negative ? s.substr(1) : s;
            while (static_cast<int>(digits.size()) < precision) digits.insert(digits.begin(), '0');
            return negative ? "-" + digits : digits;
        }
        case 'X': {
            if (!integral) return Plain(v);
            // A negative number shows its 64-bit two's complement, so -1 becomes sixteen f digits.
            // 255 gives "00ff" with "x4" and "00FF" with "X4".
            std::uint64_t u = std::holds_alternative<std::int64_t>(v)
                                  ? static_cast<std::uint64_t>(std::get<std::int64_t>(v))
                                  : std::get<std::uint64_t>(v);
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, u, 16);
            std::string s(buf, r.ptr);
            if (specifier[0] == 'X')
                for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            while (static_cast<int>(s.size()) < precision) s.insert(s.begin(), '0');
            return s;
        }
        default: return Plain(v);
    }
}

namespace {

// The placeholders of a pattern ("0:N0", "1", ...), sorted; none when it is malformed.
std::optional<std::vector<std::string_view>> Placeholders(std::string_view pattern) {
    // The views point into the pattern, so they are valid only while its characters are.
    std::vector<std::string_view> found;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // Tested before single braces, otherwise "{{" would be taken for the start of a
        // placeholder.
        if ((c == '{' || c == '}') && i + 1 < pattern.size() && pattern[i + 1] == c) {
            ++i;  // an escaped brace
            continue;
        }
        if (c == '}') return std::nullopt;
        if (c != '{') continue;
        const std::size_t close = pattern.find('}', i);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view inside = pattern.substr(i + 1, close - i - 1);
        // Refuses "{}" and a second '{' before the closing brace. What stands inside is not parsed
        // here, so "{x}" counts as a placeholder although FormatList throws on it.
        if (inside.empty() || inside.find('{') != std::string_view::npos) return std::nullopt;
        found.push_back(inside);
        i = close;
    }
    // Sorting lets a translation reorder its placeholders; repeated ones stay in the list and
    // count.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

// "{0} of {1}" matches "{1}: {0}", but "{0:N0}" does not match "{0}", since the specifier is part
// of the comparison. If either pattern is malformed the answer is false, even when the two are
// identical.
bool SamePlaceholders(std::string_view pattern, std::string_view translation) {
    const auto a = Placeholders(pattern);
    const auto b = Placeholders(translation);
    return a && b && *a == *b;
}

std::string FormatList(std::string_view pattern, std::initializer_list<FormatArg> argList) {
    // Pointers give access by index without copying; the arguments live in the caller's list for
    // the length of this call.
    std::vector<const FormatArg*> args;
    for (const FormatArg& a : argList) args.push_back(&a);
    std::string out;
    out.reserve(pattern.size() + 16);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c == '}') {
            if (i + 1 < pattern.size() && pattern[i + 1] == '}') {
                out += '}';
                ++i;
                continue;
            }
            Malformed(pattern, "unmatched '}'");
        }
        if (c != '{') {
            out += c;
            continue;
        }
        if (i + 1 < pattern.size() && pattern[i + 1] == '{') {
            out += '{';
            ++i;
            continue;
        }
        std::size_t close = pattern.find('}', i);
        if (close == std::string_view::npos) Malformed(pattern, "unclosed '{'");
        std::string_view body = pattern.substr(i + 1, close - i - 1);
        std::string_view specifier;
        // The specifier is cut off before the comma is looked for, so a comma inside it is not
        // mistaken for an alignment. "1,-8:F1" yields specifier "F1", width -8 and index 1.
        if (auto colon = body.find(':'); colon != std::string_view::npos) {
            specifier = body.substr(colon + 1);
            body = body.substr(0, colon);
        }
        int width = 0;
        if (auto comma = body.find(','); comma != std::string_view::npos) {
            std::string_view w = body.substr(comma + 1);
            while (!w.empty() && w.front() == ' ') w.remove_prefix(1);
            auto r = std::from_chars(w.data(), w.data() + w.size(), width);
            if (r.ec != std::errc() || width > 1000 || width < -1000) Malformed(pattern, "bad alignment");
            body = body.substr(0, comma);
        }
        while (!body.empty() && body.back() == ' ') body.remove_suffix(1);
        int index = -1;
        auto r = std::from_chars(body.data(), body.data() + body.size(), index);
        // The whole body must be a non-negative number: "{0x}" stops before the end and is
        // refused, as is "{-1}".
        if (body.empty() || r.ec != std::errc() || r.ptr != body.data() + body.size() || index < 0)
            Malformed(pattern, "bad placeholder number");
        // Arguments that no placeholder uses are ignored; only a missing one is an error.
        if (static_cast<std::size_t>(index) >= args.size())
            Malformed(pattern, "placeholder {" + std::to_string(index) + "} has no argument");
        std::string text = FormatValue(*args[static_cast<std::size_t>(index)], specifier);
        std::size_t pad = static_cast<std::size_t>(std::abs(width));
        // A positive width pads on the left and a negative one on the right: "ab" becomes "   ab"
        // with 5 and "ab   " with -5. Longer text is never cut.
        if (text.size() < pad) {
            if (width > 0) text.insert(0, pad - text.size(), ' ');
            else text.append(pad - text.size(), ' ');
        }
        out += text;
        // Continues after the closing brace. The inserted text is not scanned again, so braces in
        // an argument come out unchanged.
        i = close;
    }
    return out;
}

// Only exactly 1 takes the singular; 0 and negative counts take the plural. 1234 with "file" and
// "files" gives "1,234 files".
std::string FormatCount(std::int64_t count, std::string_view singular, std::string_view plural) {
    return FormatValue(FormatArg(count), "N0") + " " + std::string(count == 1 ? singular : plural);
}

}  // namespace Systemf
