#pragma once
// UTF-8 to code points and back, for texts from files, the network and the
// keyboard: malformed, overlong or surrogate sequences decode to U+FFFD one
// byte at a time, so a bad byte never swallows the text after it.

#include <cstddef>
#include <string>
#include <string_view>

namespace Systemf {

// The code point that starts at byte i, which must be inside the text; i
// moves past it. A malformed byte gives U+FFFD and moves i by one, so a
// caller tells a bad byte from a stored U+FFFD by how far i moved.
char32_t DecodeUtf8At(std::string_view text, std::size_t& i) noexcept;

std::u32string DecodeUtf8(std::string_view text);

// The UTF-8 bytes of codePoint (at most U+10FFFF) written to out; returns
// how many (1 to 4).
std::size_t EncodeUtf8(char32_t codePoint, char out[4]) noexcept;
// codePoint must be at most U+10FFFF.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace Systemf
