/*
 * Turns strings, numbers and byte arrays into JSON text appended to the caller's string, and
 * decodes Base64 back into bytes. Fractions and large numbers take a shared path: FastDecimal, or
 * Scientific when it declines, produces a Decimal, and WriteDecimal lays that out in fixed or
 * exponent form. ShortestText goes directly to Scientific and returns its own string. The only
 * state that outlives a call is a constant table of powers of ten.
 */
#include "storage/JsonText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "storage/JsonError.h"

namespace Jsonf {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

constexpr bool NeedsEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == 0x7F; }

// Any byte of the word below 0x20, a quote, a backslash or DEL.
bool WordNeedsEscape(std::uint64_t x) {
    // Tests eight bytes at once. XOR turns a sought byte into zero, and subtracting one from a
    // zero byte sets its top bit. For control characters 0x20 is subtracted instead: a newline,
    // 0x0A, becomes 0xEA with the top bit set, while 'A', 0x41, becomes 0x21. Masking with the
    // inverted word keeps bytes from 0x80 up from matching. A borrow can mark a wrong byte only
    // above a real match, so the yes or no answer is exact.
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    std::uint64_t q = x ^ (ones * '"');
    std::uint64_t b = x ^ (ones * '\\');
    std::uint64_t d = x ^ (ones * 0x7F);
    std::uint64_t low = (x - ones * 0x20) & ~x;
    return (((q - ones) & ~q) | ((b - ones) & ~b) | ((d - ones) & ~d) | low) & highs;
}

// Decimal digits and exponent of a value: digits "d1d2..." (no point) and the
// power of ten of d1.
struct Decimal {
    char digits[24];
    int count = 0;
    int exponent = 0;
    bool negative = false;
};

// Reads to_chars scientific output ("-d.ddde+XX") into a Decimal, dropping
// trailing zeros.
Decimal FromScientific(const char* begin, const char* end) {
    // For "1.50000000000000e+02" the digits become "15" and the exponent 2. One digit is always
    // kept, so zero stays "0".
    Decimal d;
    const char* p = begin;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') d.digits[d.count++] = *p;
    ++p;  // 'e'
    bool negativeExponent = *p == '-';
    ++p;
    int e = 0;
    for (; p < end; ++p) e = e * 10 + (*p - '0');
    d.exponent = negativeExponent ? -e : e;
    while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
    return d;
}

// Fixed notation for -5 < exponent < switchAt, else d.dddE+XX.
void WriteDecimal(std::string& out, const Decimal& d, int switchAt) {
    // Grows the string by more than the longest result, writes through a raw pointer and trims the
    // rest at the end.
    std::size_t start = out.size();
    out.resize(start + 48);
    char* const buf = out.data() + start;
    char* p = buf;
    if (d.negative) *p++ = '-';
    int x = d.exponent;
    if (x > -5 && x < switchAt) {
        if (x >= 0) {
            int intDigits = x + 1;
            // Places beyond the stored digits are filled with zeros: "15" with exponent 3 gives
            // 1500.
            for (int k = 0; k < intDigits; ++k) *p++ = k < d.count ? d.digits[k] : '0';
            if (d.count > intDigits) {
                *p++ = '.';
                for (int k = intDigits; k < d.count; ++k) *p++ = d.digits[k];
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            // Puts -x - 1 zeros after the point: "15" with exponent -3 gives 0.0015.
            for (int k = -1; k > x; --k) *p++ = '0';
            for (int k = 0; k < d.count; ++k) *p++ = d.digits[k];
        }
    } else {
        *p++ = d.digits[0];
        if (d.count > 1) {
            *p++ = '.';
            for (int k = 1; k < d.count; ++k) *p++ = d.digits[k];
        }
        *p++ = 'E';
        *p++ = x < 0 ? '-' : '+';
        int ax = x < 0 ? -x : x;
        // The exponent has at least two digits and a third only when needed: 1E-05, 1.5E+20,
        // 1E+100.
        if (ax >= 100) *p++ = static_cast<char>('0' + ax / 100);
        *p++ = static_cast<char>('0' + ax / 10 % 10);
        *p++ = static_cast<char>('0' + ax % 10);
    }
    out.resize(start + static_cast<std::size_t>(p - buf));
}

// The correctly rounded decimal of |x| with the given number of significant
// digits, computed in 64-bit-mantissa arithmetic: x times a power of ten
// lands within 1e-3 of the exact product, so only a value that close to a
// rounding half is left to the exact (slower) conversion, by returning false.
bool FastDecimal(double x, int digits, Decimal& d) {
    // Where long double has no 64-bit mantissa the fast way is not available, and the caller falls
    // back to Scientific. Elsewhere x must be finite and not zero, because ilogb gives no usable
    // exponent for zero.
    if constexpr (std::numeric_limits<long double>::digits < 64) {
        return false;
    } else {
        constexpr int kLow = -360, kHigh = 360;
        static const std::array<long double, kHigh - kLow + 1> powers = [] {
            std::array<long double, kHigh - kLow + 1> t{};
            for (int k = kLow; k <= kHigh; ++k) t[static_cast<std::size_t>(k - kLow)] = std::pow(10.0L, k);
            return t;
        }();
        // A scaled value in [low, high) has exactly the wanted number of integer digits: from
        // 10^14 up to 10^15 for 15 digits.
        const long double low = powers[static_cast<std::size_t>(digits - 1 - kLow)];
        const long double high = powers[static_cast<std::size_t>(digits - kLow)];
        long double ax = std::fabs(static_cast<long double>(x));
        // floor(log10(2^e)), at most one below the decimal exponent.
        int binary = std::ilogb(x);
        // Multiplies by log10(2) in fixed point. The negative case rounds its magnitude up, so the
        // result is still a floor: for 0.1, binary is -4 and the estimate is -2.
        int exponent = binary >= 0 ? (binary * 78913) >> 18 : -((-binary * 78913 + (1 << 18) - 1) >> 18);
        for (int attempt = 0; attempt < 3; ++attempt) {
            int k = digits - 1 - exponent;
            if (k < kLow || k > kHigh) return false;
            long double y = ax * powers[static_cast<std::size_t>(k - kLow)];
            // Corrects the estimate and scales again. For 0.1 with 15 digits, exponent -2 gives y
            // of about 10^15, which is not below high, so the exponent becomes -1 and y about
            // 10^14.
            if (y < low) {
                --exponent;
                continue;
            }
            if (y >= high) {
                ++exponent;
                continue;
            }
            // Rounding in the current (nearest) mode needs no change of the
            // FPU control word, which a truncating conversion would.
            long long rounded = std::llrintl(y);
            long double off = y - static_cast<long double>(rounded);
            // This close to a half, the error in y could tip the rounding the wrong way. The float
            // 1000000.5 at seven digits is such a case.
            if (0.5L - std::fabs(off) < 1e-3L) return false;
            auto n = static_cast<std::uint64_t>(rounded);
            if (static_cast<long double>(n) == high) {  // 99.96 to three digits is 100
                n /= 10;
                ++exponent;
            }
            auto r = std::to_chars(d.digits, d.digits + sizeof d.digits, n);
            d.count = static_cast<int>(r.ptr - d.digits);
            d.exponent = exponent;
            d.negative = std::signbit(x);
            while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
            return true;
        }
        return false;
    }
}

// A negative precision asks for the shortest digits that read back as the same value; otherwise
// precision counts the digits after the point, one fewer than the significant digits.
template <class F>
Decimal Scientific(F value, int precision) {
    char buf[40];
    auto r = precision < 0 ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific)
                           : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision);
    return FromScientific(buf, r.ptr);
}

}  // namespace

void EscapeTo(std::string& out, std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    while (p < end) {
        // Skips clean text eight bytes at a time. On a match, or with fewer than eight bytes left,
        // the byte loop below finds the exact place.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if (WordNeedsEscape(word)) break;
            p += 8;
        }
        while (p < end && !NeedsEscape(static_cast<unsigned char>(*p))) ++p;
        if (p == end) break;
        // Copies the whole stretch since the last escape in one go; run then marks the first byte
        // not yet written.
        out.append(run, p);
        unsigned char c = static_cast<unsigned char>(*p++);
        run = p;
        switch (c) {
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            default: {
                char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out.append(u, 6);
            }
        }
    }
    out.append(run, end);
}

void WriteDouble(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    // Whole numbers below 10^15 have at most 15 digits: they print as integers.
    if (value > -1e15 && value < 1e15) {
        // The range test comes first because converting a double that does not fit the integer
        // type is undefined.
        auto whole = static_cast<std::int64_t>(value);
        if (static_cast<double>(whole) == value) {
            // The integer has lost the sign of negative zero, so it is written by hand and the
            // text is -0.
            if (whole == 0 && std::signbit(value)) out += '-';
            WriteInteger(out, whole);
            return;
        }
    }
    Decimal d;
    // Both ways give 15 significant digits, so 0.1 + 0.2 is written as 0.3. From 10^15 up the
    // exponent form is used, so 1e15 itself becomes 1E+15.
    if (!FastDecimal(value, 15, d)) d = Scientific(value, 14);
    WriteDecimal(out, d, 15);
}

void WriteFloat(std::string& out, float value) {
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    Decimal d;
    // Zero has to bypass FastDecimal here; in WriteDouble it has already left as a whole number.
    if (value == 0 || !FastDecimal(value, 7, d)) d = Scientific(value, 6);
    WriteDecimal(out, d, 7);
}

// Unlike WriteDouble, this names NaN and the infinities, which are not valid JSON numbers.
std::string ShortestText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    std::string out;
    WriteDecimal(out, Scientific(value, -1), 15);
    return out;
}

void WriteBase64(std::string& out, const std::uint8_t* data, std::size_t size) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t start = out.size();
    // Every started group of three bytes takes four characters, so 4 bytes need 8.
    out.resize(start + (size + 2) / 3 * 4);
    char* p = out.data() + start;
    std::size_t i = 0;
    for (; i + 3 <= size; i += 3) {
        std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        *p++ = alphabet[v >> 18];
        *p++ = alphabet[(v >> 12) & 63];
        *p++ = alphabet[(v >> 6) & 63];
        *p++ = alphabet[v & 63];
    }
    // One byte left over gives two characters and two fill signs: the byte 77 becomes TQ==.
    if (size - i == 1) {
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        *p++ = alphabet[v >> 18];
        *p++ = alphabet[(v >> 12) & 63];
        *p++ = '=';
        *p++ = '=';
    } else if (size - i == 2) {
        std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8);
        *p++ = alphabet[v >> 18];
        *p++ = alphabet[(v >> 12) & 63];
        *p++ = alphabet[(v >> 6) & 63];
        *p++ = '=';
    }
}

// Blanks, tabs and line breaks are dropped before the length is checked, and empty text gives no
// bytes.
std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
    auto sextet = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string compact;
    compact.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') compact += c;
    if (compact.size() % 4 != 0) throw JsonError("Invalid Base64 text: its length is not a multiple of 4");
    // At most two trailing '=' count as fill. One anywhere else reaches sextet, which rejects it.
    std::size_t fill = 0;
    while (fill < 2 && fill < compact.size() && compact[compact.size() - 1 - fill] == '=') ++fill;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(compact.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (std::size_t i = 0; i < compact.size() - fill; ++i) {
        int v = sextet(compact[i]);
        if (v < 0) throw JsonError(std::string("Invalid Base64 text: unexpected character ") + compact[i]);
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        // A byte is taken as soon as eight bits have gathered, and the mask keeps only the unused
        // ones. In TQ==, 19 and 16 make the 12 bits 1232; shifted right by 4 that is 77, and the
        // last four bits are dropped.
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<std::uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    return bytes;
}

}  // namespace Jsonf
