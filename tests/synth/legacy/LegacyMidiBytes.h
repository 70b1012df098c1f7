/*
 * Chunk and Header both write their numbers through Be, and Concat joins the pieces into one file
 * image.
 */
#pragma once
// Builds small Standard MIDI Files byte by byte for the legacy reader's tests.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace LegacyTest {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first; bits above the n bytes are dropped. 480 in two bytes gives 0x01
// 0xE0.
inline void Be(Bytes& out, std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

inline Bytes Chunk(const std::string& id, const Bytes& body) {
    Bytes out(id.begin(), id.end());
    Be(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes Header(int format, int tracks, int division) {
    Bytes body;
    Be(body, static_cast<std::uint32_t>(format), 2);
    Be(body, static_cast<std::uint32_t>(tracks), 2);
    // A negative division keeps its two's complement bits: -7680 becomes 0xE200.
    Be(body, static_cast<std::uint32_t>(division & 0xFFFF), 2);
    return Chunk("MThd", body);
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace LegacyTest
