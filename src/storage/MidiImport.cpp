/*
 * Checks a MIDI file's name and content and stores a copy in a data folder. The overload that
 * takes a source path reads the file and hands its bytes to the other one, which checks the name,
 * then the content, then the target, and writes only when all have passed. Checks that fail and
 * errors from reading or writing go through one helper, so they reach the caller as the same
 * exception type. The content check returns a view into the caller's bytes, which must therefore
 * stay alive until the write is done.
 */
#include "storage/MidiImport.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "toolkit/AtomicFile.h"
#include "toolkit/FileRead.h"
#include "toolkit/Utf8.h"

namespace Lumavell::Storage {

namespace {

// Kept in lower case, as EndsWithMidExtension folds only the name's letters and not this text.
constexpr std::string_view EXTENSION = ".mid";
// File systems take at most 255 bytes per name.
constexpr std::size_t MAX_NAME_BYTES = 255;
// Counts code points and not bytes, so a multi-byte character is not cut in half.
constexpr std::size_t MAX_DISPLAY_CODE_POINTS = 80;

// The name goes through DisplayFileName because it may be the very name that was refused for its
// control characters or bad bytes. Since this does not return, callers need no return statement
// after it.
[[noreturn]] void Refuse(std::string_view fileName, std::string_view reason) {
    throw MidiImportError("Cannot import \"" + DisplayFileName(fileName) + "\": " + std::string(reason));
}

bool EndsWithMidExtension(std::string_view name) {
    if (name.size() < EXTENSION.size()) return false;
    std::string_view tail = name.substr(name.size() - EXTENSION.size());
    // Only ASCII capitals are folded, without regard to the locale: "Song.MID" passes.
    return std::equal(tail.begin(), tail.end(), EXTENSION.begin(),
                      [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a + 32 : a) == b; });
}

// The caller must make sure that at + 4 bytes exist. The bytes 10 00 00 00 (hexadecimal) give 16.
std::uint32_t ReadU32Le(std::span<const std::byte> bytes, std::size_t at) {
    return std::to_integer<std::uint32_t>(bytes[at]) | std::to_integer<std::uint32_t>(bytes[at + 1]) << 8 |
           std::to_integer<std::uint32_t>(bytes[at + 2]) << 16 | std::to_integer<std::uint32_t>(bytes[at + 3]) << 24;
}

// The array of five is four characters and the closing null, which is not compared. Bytes too
// short for the tag give false.
bool HasTag(std::span<const std::byte> bytes, std::size_t at, const char (&tag)[5]) {
    return bytes.size() >= at + 4 && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

}  // namespace

std::string DisplayFileName(std::string_view fileName) {
    std::string out;
    std::size_t count = 0;
    // DecodeUtf8At moves i past what it decoded, so the loop header advances only the count.
    for (std::size_t i = 0; i < fileName.size() && count < MAX_DISPLAY_CODE_POINTS; ++count) {
        char32_t c = Systemf::DecodeUtf8At(fileName, i);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) c = 0xFFFD;
        Systemf::AppendUtf8(out, c);
    }
    if (count == MAX_DISPLAY_CODE_POINTS && out.size() < fileName.size()) out += "…";
    return out;
}

std::string CheckImportFileName(std::string_view fileName) {
    if (fileName.empty()) Refuse(fileName, "the file has no name");
    if (fileName.find('/') != std::string_view::npos || fileName.find('\\') != std::string_view::npos) {
        Refuse(fileName, "the name holds a path separator");
    }
    if (fileName.find("..") != std::string_view::npos) Refuse(fileName, "the name holds \"..\"");
    for (std::size_t i = 0; i < fileName.size();) {
        std::size_t start = i;
        char32_t c = Systemf::DecodeUtf8At(fileName, i);
        // A real U+FFFD takes three bytes in UTF-8, so getting it after a step of one byte means
        // that the byte was malformed.
        if (c == 0xFFFD && i == start + 1) Refuse(fileName, "the name is not valid UTF-8");
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) Refuse(fileName, "the name holds control characters");
    }
    if (fileName.front() == '.') Refuse(fileName, "the name starts with '.'");
    if (!EndsWithMidExtension(fileName) || fileName.size() == EXTENSION.size()) {
        Refuse(fileName, "only MIDI files whose names end in \".mid\" can be imported");
    }
    if (fileName.size() > MAX_NAME_BYTES) Refuse(fileName, "the name is too long");
    // The checks above leave at least one character before the extension, which name.back() below
    // relies on.
    std::string name(fileName.substr(0, fileName.size() - EXTENSION.size()));
    // Trailing blanks or dots vanish on some file systems, making another name.
    if (name.back() == ' ' || name.back() == '.') Refuse(fileName, "the name ends in a blank or '.' before \".mid\"");
    // "Song.MID" is stored as "Song.mid"; the length stays the same, so the limit checked above
    // still holds.
    return name + std::string(EXTENSION);
}

std::span<const std::byte> CheckImportContent(std::string_view fileName, std::span<const std::byte> bytes) {
    if (bytes.empty()) Refuse(fileName, "the file is empty");
    if (bytes.size() > MAX_IMPORT_BYTES) Refuse(fileName, "the file is larger than 64 MB");
    if (HasTag(bytes, 0, "MThd")) return bytes;
    // RIFF MIDI: "RIFF" size "RMID", then chunks; the "data" chunk holds the
    // Standard MIDI File, which is what the game reads.
    if (HasTag(bytes, 0, "RIFF") && HasTag(bytes, 8, "RMID")) {
        // The size field does not count the eight bytes before its end. The smaller of declared
        // and real size bounds the walk, so bytes after the RIFF form are ignored and a size that
        // is too large does no harm.
        std::size_t end = std::min<std::size_t>(bytes.size(), std::size_t{8} + ReadU32Le(bytes, 4));
        for (std::size_t at = 12; at + 8 <= end;) {
            std::size_t size = ReadU32Le(bytes, at + 4);
            // Compared by subtraction, which cannot wrap because the loop condition ensures at + 8
            // <= end.
            if (size > end - at - 8) break;
            if (HasTag(bytes, at, "data")) {
                std::span<const std::byte> data = bytes.subspan(at + 8, size);
                if (HasTag(data, 0, "MThd")) return data;
                break;
            }
            // Chunks are padded to an even length: one of size 5 moves the position by 8 + 5 + 1 =
            // 14.
            at += 8 + size + (size & 1);
        }
        Refuse(fileName, "the RIFF MIDI file holds no Standard MIDI File");
    }
    Refuse(fileName, "this is not a MIDI file (it does not start with \"MThd\")");
}

std::filesystem::path ImportMidiFile(const std::filesystem::path& dataDirectory, std::string_view fileName,
                                     std::span<const std::byte> bytes) {
    std::string name = CheckImportFileName(fileName);
    std::span<const std::byte> content = CheckImportContent(fileName, bytes);
    std::filesystem::path target = dataDirectory / name;
    std::error_code error;
    // symlink_status does not follow a link, so a link to a folder is not taken for a folder. With
    // the error code a missing target does not throw; it is simply no directory.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(target, error))) {
        Refuse(fileName, "a folder of that name is in the way");
    }
    try {
        Systemf::WriteFileAtomically(target, content);
    } catch (const std::exception& e) {
        Refuse(fileName, e.what());
    }
    return target;
}

std::filesystem::path ImportMidiFile(const std::filesystem::path& dataDirectory, const std::filesystem::path& source) {
    std::string fileName = source.filename().string();
    std::vector<std::uint8_t> bytes;
    try {
        // Passing the limit to the reader lets an oversized file be turned down there;
        // CheckImportContent still checks the size of what was read.
        bytes = Systemf::ReadFileBytes(source, MAX_IMPORT_BYTES);
    } catch (const std::exception& e) {
        Refuse(fileName, e.what());
    }
    return ImportMidiFile(dataDirectory, fileName, std::as_bytes(std::span(bytes)));
}

}  // namespace Lumavell::Storage
