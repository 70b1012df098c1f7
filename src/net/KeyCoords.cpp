/*
 * Converts between unsigned big-endian numbers of varying length and the fixed-width fields of a
 * point encoding. Numbers are kept without leading zeros, so equal values compare equal whatever
 * padding they arrived with, and the width is put back only on writing.
 */
#include "net/KeyCoords.h"

#include <algorithm>
#include <string>

#include "net/NetError.h"

namespace Lumavell::Net {

namespace {

// A value of zeros only gives an empty vector, since the search then ends at value.end().
std::vector<std::uint8_t> Minimal(std::span<const std::uint8_t> value) {
    auto first = std::find_if(value.begin(), value.end(), [](std::uint8_t b) { return b != 0; });
    return {first, value.end()};
}

}  // namespace

std::vector<std::uint8_t> BigIntegerExtensions::ToBytes(std::span<const std::uint8_t> value, int byteCount) {
    if (byteCount < 0) throw NetError("A big integer cannot be written in a negative number of bytes");
    std::vector<std::uint8_t> minimal = Minimal(value);
    auto width = static_cast<std::size_t>(byteCount);
    // The size is compared after stripping, so surplus leading zeros never cause a failure. For
    // example, 00 01 02 in 4 bytes becomes 01 02 and is written as 00 00 01 02.
    if (minimal.size() > width) {
        throw NetError("A big integer of " + std::to_string(minimal.size()) + " bytes does not fit in " +
                       std::to_string(byteCount) + " bytes");
    }
    std::vector<std::uint8_t> out(width, 0);
    std::copy(minimal.begin(), minimal.end(), out.end() - static_cast<std::ptrdiff_t>(minimal.size()));
    return out;
}

KeyCoords KeyCoords::FromBytes(std::span<const std::uint8_t> bytes) {
    KeyCoords coords;
    std::size_t half = bytes.size() / 2;
    // Integer division makes every even length fail: 132 bytes give half = 66, which needs 1 + 132
    // = 133. A length of 133 also gives 66 and fits exactly.
    if (bytes.empty() || bytes.size() < 1 + 2 * half) {
        throw NetError("A point encoding of " + std::to_string(bytes.size()) +
                       " bytes is too short for its two coordinates");
    }
    coords.byteCount = static_cast<std::int32_t>(half);
    coords.x = Minimal(bytes.subspan(1, half));
    coords.y = Minimal(bytes.subspan(1 + half, half));
    return coords;
}

// The lead byte is written as 4 whatever FromBytes was given. A coordinate wider than byteCount
// makes the conversion throw.
std::vector<std::uint8_t> KeyCoords::ToBytes() const {
    std::vector<std::uint8_t> out{0x04};
    for (const auto* coordinate : {&x, &y}) {
        std::vector<std::uint8_t> fixed = BigIntegerExtensions::ToBytes(*coordinate, byteCount);
        out.insert(out.end(), fixed.begin(), fixed.end());
    }
    return out;
}

}  // namespace Lumavell::Net
