/*
 * Finds the format and pixel size of a picture through small reads from a callback, without
 * decoding it. ReadImageHeader looks at the first eight bytes and hands over to the PNG or the
 * JPEG reader. Both pass their result through Checked, so a header that comes back has its two
 * sides in range. CheckPngChunks is a separate walk over a PNG's chunks that ReadImageHeader does
 * not start. Problems found here go to Fail, which throws with the picture's name in front.
 */
#include "engine/ImageHeader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Lumavell::Engine {

namespace {

// Both formats store numbers high byte first. Bytes are widened to unsigned before the shift,
// because a promoted int would overflow at 24 bits for 0x80 and up.
std::uint32_t Be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t Be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }

[[noreturn]] void Fail(std::string_view name, const std::string& problem) {
    throw std::runtime_error(std::string(name) + ": " + problem);
}

template <std::size_t N>
bool ReadExactly(const ImageByteReader& read, std::uint64_t offset, std::array<std::uint8_t, N>& out,
                 std::size_t count = N) {
    // A short read counts as failure. With a count below N the rest of the array keeps its old
    // bytes.
    return read(offset, std::span<std::uint8_t>(out.data(), count)) == count;
}

ImageHeader Checked(ImageHeader header, std::string_view name) {
    if (header.width < 1 || header.height < 1 || header.width > MAX_TEXTURE_SIZE || header.height > MAX_TEXTURE_SIZE)
        Fail(name, "the image is " + std::to_string(header.width) + " x " + std::to_string(header.height) +
                       " pixels; each side must be 1 to " + std::to_string(MAX_TEXTURE_SIZE));
    return header;
}

ImageHeader PngHeader(const ImageByteReader& read, std::string_view name) {
    // Signature, then the first chunk, which must be IHDR: length, type, width, height.
    std::array<std::uint8_t, 24> head{};
    if (!ReadExactly(read, 0, head)) Fail(name, "the PNG header is cut short");
    // The length at byte 8 must cover at least the width and height, four bytes each at 16 and 20.
    if (Be32(&head[8]) < 8 || std::memcmp(&head[12], "IHDR", 4) != 0) Fail(name, "the PNG has no IHDR header first");
    return Checked({ImageFormat::Png, Be32(&head[16]), Be32(&head[20])}, name);
}

}  // namespace

void CheckPngChunks(const ImageByteReader& read, std::uint64_t size, std::string_view name) {
    // Each step moves on by at least 12 bytes, so a file is walked at most once.
    std::uint64_t offset = 8;
    std::array<std::uint8_t, 8> chunk{};
    while (offset + 12 <= size) {
        if (!ReadExactly(read, offset, chunk)) break;
        // A chunk is four bytes of length, four of type, the data and four of checksum, hence the
        // 12. An IHDR with 13 data bytes at offset 8 ends at 33. The sum is 64-bit, so a length
        // near 4 GiB does not wrap at 32 bits.
        const std::uint64_t end = offset + 12 + Be32(&chunk[0]);
        if (end > size) Fail(name, "a PNG chunk runs past the end of the file");
        // Tested after the size check, so IEND has to fit as well. Bytes after it are not looked
        // at.
        if (std::memcmp(&chunk[4], "IEND", 4) == 0) return;
        offset = end;
    }
    Fail(name, "the PNG is cut short (no IEND chunk)");
}

namespace {

bool IsFrameHeader(std::uint8_t marker) {
    // SOF0..SOF15, which are C0..CF except DHT (C4), JPG (C8) and DAC (CC).
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

ImageHeader JpegHeader(const ImageByteReader& read, std::string_view name) {
    // Segment by segment after SOI; each step moves on by at least two bytes,
    // so a file is walked at most once.
    std::uint64_t at = 2;
    std::array<std::uint8_t, 7> buf{};
    for (;;) {
        if (!ReadExactly(read, at, buf, 1)) Fail(name, "the JPEG ends before its frame header");
        if (buf[0] != 0xFF) Fail(name, "the JPEG has a damaged segment at byte " + std::to_string(at));
        ++at;
        std::uint8_t marker = 0xFF;
        while (marker == 0xFF) {  // fill bytes
            if (!ReadExactly(read, at, buf, 1)) Fail(name, "the JPEG ends before its frame header");
            marker = buf[0];
            ++at;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA || marker == 0xD8 || marker == 0x00)
            Fail(name, "the JPEG has no frame header before its image data");
        if (!ReadExactly(read, at, buf, 2)) Fail(name, "the JPEG ends before its frame header");
        std::uint32_t length = Be16(buf.data());
        if (length < 2) Fail(name, "the JPEG has a damaged segment at byte " + std::to_string(at));
        if (IsFrameHeader(marker)) {
            // Length, precision, height, width.
            if (length < 7 || !ReadExactly(read, at, buf)) Fail(name, "the JPEG frame header is cut short");
            // Height comes before width here, the reverse of PNG: bytes 3 and 4, then 5 and 6.
            return Checked({ImageFormat::Jpeg, Be16(&buf[5]), Be16(&buf[3])}, name);
        }
        // The length counts its own two bytes, so adding it lands on the next marker: a length of
        // 16 read at byte 4 leads to byte 20.
        at += length;
    }
}

}  // namespace

ImageHeader ReadImageHeader(const ImageByteReader& read, std::string_view name) {
    static constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::array<std::uint8_t, 8> start{};
    std::size_t got = read(0, start);
    if (got == 8 && std::memcmp(start.data(), PNG_SIGNATURE, 8) == 0) return PngHeader(read, name);
    if (got >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF) return JpegHeader(read, name);
    if (got == 0) Fail(name, "no image data");
    Fail(name, "not a PNG or JPEG image");
}

ImageHeader ReadImageHeader(std::span<const std::uint8_t> bytes, std::string_view name) {
    return ReadImageHeader(
        [bytes](std::uint64_t offset, std::span<std::uint8_t> out) -> std::size_t {
            // Must come before the subtraction below, which would wrap round for an offset past
            // the end.
            if (offset >= bytes.size()) return 0;
            std::size_t n = std::min<std::uint64_t>(out.size(), bytes.size() - offset);
            std::memcpy(out.data(), bytes.data() + offset, n);
            return n;
        },
        name);
}

}  // namespace Lumavell::Engine
