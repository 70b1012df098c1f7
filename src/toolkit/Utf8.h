#pragma once
// UTF-8 to code points and back, for texts from files, the network and the
// keyboard: malformed, overlong or surrogate sequences decode to U+FFFD one
// byte at a time, so a bad byte never swallows the text after it.

#include <string>
#include <string_view>

namespace Systemf {

std::u32string DecodeUtf8(std::string_view text);
// codePoint must be at most U+10FFFF.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace Systemf
