/*
 * Builds the typed calls on two helpers that move one to four bytes, lowest byte first, through an
 * unsigned 32-bit value. The typed functions add only the width and the sign handling.
 */
#include "synth/legacy/file/StreamHelperLe.h"

#include <array>
#include <stdexcept>

namespace Dozud::File {

namespace {
std::uint32_t ReadLe(IO::ByteStream& stream, int bytes) {
    std::uint32_t value = 0;
    // Byte i lands at bit 8 * i, so 0x34 0x12 reads as 0x1234. The cast comes before the shift
    // because a byte of 0x80 or more moved up by 24 would not fit a signed int.
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint32_t>(stream.ReadByteOrThrow()) << (8 * i);
    return value;
}
void WriteLe(IO::ByteStream& stream, std::uint32_t value, int bytes) {
    // Four bytes are the limit for the width; the used part goes out in one call.
    std::array<std::uint8_t, 4> b{};
    for (int i = 0; i < bytes; ++i) b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    stream.WriteBytes(std::span<const std::uint8_t>(b.data(), static_cast<std::size_t>(bytes)));
}
}  // namespace

std::string StreamHelperLe::ReadString(IO::ByteStream& stream, int length) {
    // Checked before the cast, which would turn a negative length into a huge unsigned one.
    if (length < 0) throw std::out_of_range("negative string length");
    auto bytes = stream.ReadBytes(static_cast<std::size_t>(length));
    return std::string(bytes.begin(), bytes.end());
}
void StreamHelperLe::WriteString(IO::ByteStream& stream, const std::string& text) {
    // Writes neither a length nor a terminator, so a reader must know the size.
    stream.WriteBytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
std::int16_t StreamHelperLe::ReadInt16(IO::ByteStream& s) { return static_cast<std::int16_t>(ReadLe(s, 2)); }
std::uint16_t StreamHelperLe::ReadUInt16(IO::ByteStream& s) { return static_cast<std::uint16_t>(ReadLe(s, 2)); }
std::int32_t StreamHelperLe::ReadInt24(IO::ByteStream& s) {
    std::uint32_t v = ReadLe(s, 3);
    // Carries the sign from bit 23: 0xFFFFFE is 16777214, and less 16777216 that is -2.
    return (v & 0x800000u) ? static_cast<std::int32_t>(v) - 0x1000000 : static_cast<std::int32_t>(v);
}
std::uint32_t StreamHelperLe::ReadUInt24(IO::ByteStream& s) { return ReadLe(s, 3); }
std::int32_t StreamHelperLe::ReadInt32(IO::ByteStream& s) { return static_cast<std::int32_t>(ReadLe(s, 4)); }
std::uint32_t StreamHelperLe::ReadUInt32(IO::ByteStream& s) { return ReadLe(s, 4); }
void StreamHelperLe::WriteInt16(IO::ByteStream& s, std::int16_t v) { WriteLe(s, static_cast<std::uint16_t>(v), 2); }
void StreamHelperLe::WriteUInt16(IO::ByteStream& s, std::uint16_t v) { WriteLe(s, v, 2); }
void StreamHelperLe::WriteInt24(IO::ByteStream& s, std::int32_t v) { WriteLe(s, static_cast<std::uint32_t>(v), 3); }
void StreamHelperLe::WriteInt32(IO::ByteStream& s, std::int32_t v) { WriteLe(s, static_cast<std::uint32_t>(v), 4); }
void StreamHelperLe::WriteUInt32(IO::ByteStream& s, std::uint32_t v) { WriteLe(s, v, 4); }

}  // namespace Dozud::File
