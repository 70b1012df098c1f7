#pragma once
// Text forms shared by the serializer and the deserializer: string escaping,
// number formats and Base64.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Jsonf {

// Appends text with JSON string escaping, without the surrounding quotes:
// control characters, the quote, the backslash and DEL are escaped; the slash
// and every non-ASCII byte are copied as they are.
void EscapeTo(std::string& out, std::string_view text);

// General format with 15 significant digits (7 for single precision): fixed
// notation for decimal exponents above -5 and below the precision, otherwise
// mantissa, E, sign and at least two exponent digits; trailing zeros dropped.
// NaN and the infinities are written as null.
void WriteDouble(std::string& out, double value);
void WriteFloat(std::string& out, float value);

// The shortest text that reads back as the same double, in the same layout
// (scientific from exponent 15 on): how a number becomes a string member.
std::string ShortestText(double value);

template <class I>
void WriteInteger(std::string& out, I value) {
    static_assert(std::is_integral_v<I>);
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

// Standard Base64 with '=' fill and no line breaks.
void WriteBase64(std::string& out, const std::uint8_t* data, std::size_t size);
// Throws JsonError on a character outside the alphabet or a bad length;
// blanks are ignored.
std::vector<std::uint8_t> DecodeBase64(std::string_view text);

}  // namespace Jsonf
