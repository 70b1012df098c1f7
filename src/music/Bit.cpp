/*
 * Copies well-formed UTF-8 sequences through unchanged and puts U+FFFD in place of each byte that
 * starts none.
 */
#include "music/Bit.h"

namespace Unsaf {

std::string Bit::DecodeUtf8(std::span<const std::uint8_t> bytes) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        std::size_t length = 0;
        std::uint32_t code = 0;
        // Smallest code that needs the chosen length: E0 80 80 gives code 0, below 0x800, and is
        // refused.
        std::uint32_t minimum = 0;
        if (b < 0x80) {
            text.push_back(static_cast<char>(b));
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2, code = b & 0x1Fu, minimum = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3, code = b & 0x0Fu, minimum = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4, code = b & 0x07u, minimum = 0x10000;
        }
        // Length 0 marks a byte that cannot lead; a sequence cut off by the end fails here, before
        // the loop could read past it.
        bool valid = length != 0 && bytes.size() - i >= length;
        for (std::size_t k = 1; valid && k < length; ++k) {
            const std::uint8_t c = bytes[i + k];
            if ((c & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (c & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        if (valid && (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))) valid = false;
        if (valid) {
            text.append(reinterpret_cast<const char*>(bytes.data() + i), length);
            i += length;
        } else {
            text.append(kReplacement);
            // Skipping one byte, not the whole length, keeps what follows a broken lead: E2 41
            // gives U+FFFD, then A.
            ++i;
        }
    }
    return text;
}

}  // namespace Unsaf
