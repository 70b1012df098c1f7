/*
 * Turns an id into a file name in one pass over its bytes, and turns a name back by undoing the
 * escapes and encoding the result again. Decoding takes its rules from the encoder, so a change to
 * what gets escaped also changes which stored names are still accepted. A bad id makes encoding
 * throw, while a bad name only makes decoding return nothing.
 */
#include "storage/DocumentFileName.h"

#include <array>
#include <stdexcept>

namespace Lumavell::Storage {

namespace {

constexpr std::size_t MAX_NAME_BYTES = 255;

// Separators, the escape itself, control characters and those that some
// file systems refuse; bytes of UTF-8 sequences are kept as they are.
bool IsSafe(unsigned char c) {
    static constexpr std::string_view UNSAFE = "/\\%\"<>|*?:";
    return c >= 0x20 && c != 0x7F && UNSAFE.find(static_cast<char>(c)) == std::string_view::npos;
}

char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsReservedDeviceName(std::string_view id) {
    // The part before the first dot decides, without its trailing blanks: "con .txt" has the stem
    // "con" and is reserved.
    std::string_view stem = id.substr(0, id.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
    std::string upper;
    for (char c : stem) upper += ToUpper(c);
    static constexpr std::array<std::string_view, 4> PLAIN = {"CON", "PRN", "AUX", "NUL"};
    for (auto name : PLAIN) {
        if (upper == name) return true;
    }
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' &&
           upper[3] <= '9';
}

void AppendEscaped(std::string& out, unsigned char c) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    out += '%';
    out += HEX[c >> 4];
    out += HEX[c & 15];
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower case is not canonical
}

}  // namespace

std::string EncodeDocumentId(std::string_view id) {
    if (id.empty()) throw std::invalid_argument("Document id is empty");
    bool reserved = IsReservedDeviceName(id);
    std::string name;
    name.reserve(id.size());
    for (std::size_t i = 0; i < id.size(); ++i) {
        auto c = static_cast<unsigned char>(id[i]);
        bool first = i == 0, last = i + 1 == id.size();
        // Escaping one letter is enough to break a reserved name: "NUL" becomes "%4EUL". An id of
        // just "." is first and last at once and becomes "%2E".
        bool escape = !IsSafe(c) || (first && (c == '.' || reserved)) || (last && (c == '.' || c == ' '));
        if (escape) {
            AppendEscaped(name, c);
        } else {
            name += static_cast<char>(c);
        }
    }
    // Measured on the finished name, because an escaped byte takes three: 86 slashes already make
    // 258.
    if (name.size() > MAX_NAME_BYTES) {
        throw std::invalid_argument("Document id is too long for a file name: " + std::string(id.substr(0, 64)) +
                                    "...");
    }
    return name;
}

std::optional<std::string> DecodeDocumentFileName(std::string_view fileName) {
    std::string id;
    id.reserve(fileName.size());
    for (std::size_t i = 0; i < fileName.size(); ++i) {
        if (fileName[i] != '%') {
            id += fileName[i];
            continue;
        }
        // Both digits must be present before they are read: in "a%4" i is 1, and 3 >= 3 refuses
        // the name.
        if (i + 2 >= fileName.size()) return std::nullopt;
        int high = HexValue(fileName[i + 1]), low = HexValue(fileName[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        id += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (id.empty()) return std::nullopt;
    try {
        // Refuses escapes that were not needed: "%41" decodes to "A", which encodes as "A" and
        // differs.
        if (EncodeDocumentId(id) != fileName) return std::nullopt;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    return id;
}

}  // namespace Lumavell::Storage
