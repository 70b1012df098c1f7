/*
 * Assembles integers from single bytes, most significant first, so results do not depend on the
 * byte order of the machine. The fixed-width readers share ReadBe and differ in byte count and
 * sign handling. ReadVlv has its own loop because its length is known only once a byte without the
 * top bit arrives.
 */
#include "synth/legacy/midi/StreamHelperBe.h"

#include "synth/legacy/midi/FileFormatException.h"

namespace Dozud {

namespace {
std::uint32_t ReadBe(IO::ByteStream& stream, int bytes) {
    std::uint32_t value = 0;
    // The bytes 0x01 0x02 give 1 << 8 | 2, which is 258.
    for (int i = 0; i < bytes; ++i) value = (value << 8) | stream.ReadByteOrThrow();
    return value;
}
}  // namespace

std::string StreamHelperBe::ReadString(IO::ByteStream& stream, int length) {
    // Checked before the cast, which would turn a negative length into a huge unsigned count.
    if (length < 0) throw std::out_of_range("negative string length");
    auto bytes = stream.ReadBytes(static_cast<std::size_t>(length));
    return std::string(bytes.begin(), bytes.end());
}

std::int16_t StreamHelperBe::ReadInt16(IO::ByteStream& stream) { return static_cast<std::int16_t>(ReadBe(stream, 2)); }
std::uint16_t StreamHelperBe::ReadUInt16(IO::ByteStream& stream) {
    return static_cast<std::uint16_t>(ReadBe(stream, 2));
}
std::int32_t StreamHelperBe::ReadInt24(IO::ByteStream& stream) {
    std::uint32_t v = ReadBe(stream, 3);
    // Bit 23 is the sign, and the cast alone would not extend it: 0xFFFFFF minus 0x1000000 gives
    // -1.
    return (v & 0x800000u) ? static_cast<std::int32_t>(v) - 0x1000000 : static_cast<std::int32_t>(v);
}
std::uint32_t StreamHelperBe::ReadUInt24(IO::ByteStream& stream) { return ReadBe(stream, 3); }
std::int32_t StreamHelperBe::ReadInt32(IO::ByteStream& stream) { return static_cast<std::int32_t>(ReadBe(stream, 4)); }
std::uint32_t StreamHelperBe::ReadUInt32(IO::ByteStream& stream) { return ReadBe(stream, 4); }

std::int32_t StreamHelperBe::ReadVlv(IO::ByteStream& stream) {
    std::int32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        int b = stream.ReadByte();
        if (b < 0) throw std::out_of_range("end of file");
        // Each byte adds seven bits, and its top bit says that another follows: 0x81 0x48 gives 1
        // << 7 | 72, which is 200.
        value = (value << 7) | (b & 0x7F);
        if (b < 0x80) return value;
    }
    throw FileFormatException("MidiFile.vlv", "more than 4 bytes", "[variable-length quantity of at most 4 bytes]");
}

}  // namespace Dozud
