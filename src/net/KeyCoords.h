#pragma once
// An elliptic-curve point as the service exchanges it: the uncompressed SEC 1
// encoding 0x04 | x | y, each coordinate big-endian in a fixed width (66
// bytes on P-521, so 133 bytes in all).

#include <cstdint>
#include <span>
#include <vector>

namespace Lumavell::Net {

namespace BigIntegerExtensions {
// `value` (unsigned big-endian, any number of leading zeros) in exactly
// `byteCount` bytes, left-padded with zeros. Throws NetError when the number
// needs more bytes than that.
std::vector<std::uint8_t> ToBytes(std::span<const std::uint8_t> value, int byteCount);
}  // namespace BigIntegerExtensions

struct KeyCoords {
    // Unsigned big-endian, without leading zero bytes (zero is empty).
    std::vector<std::uint8_t> x;
    std::vector<std::uint8_t> y;
    std::int32_t byteCount = 0;  // bytes per coordinate

    // byteCount = length / 2; x and y are the byteCount bytes after the first
    // byte. Throws NetError when the encoding is too short for that (the
    // lead byte is not checked here: curve membership is the key's business).
    static KeyCoords FromBytes(std::span<const std::uint8_t> bytes);
    // 0x04, then x and y right-aligned in byteCount bytes each.
    std::vector<std::uint8_t> ToBytes() const;

    bool operator==(const KeyCoords&) const = default;
};

}  // namespace Lumavell::Net
