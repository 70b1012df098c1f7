#pragma once
// Big-endian readers of the MIDI layer, a byte at a time.

#include <cstdint>
#include <string>

#include "synth/legacy/midi/ByteStream.h"

namespace Dozud {

struct StreamHelperBe {
    static constexpr int Int16Length = 2;
    static constexpr int Int32Length = 4;

    static std::string ReadString(IO::ByteStream& stream, int length);
    static std::int16_t ReadInt16(IO::ByteStream& stream);
    static std::uint16_t ReadUInt16(IO::ByteStream& stream);
    static std::int32_t ReadInt24(IO::ByteStream& stream);
    static std::uint32_t ReadUInt24(IO::ByteStream& stream);
    static std::int32_t ReadInt32(IO::ByteStream& stream);
    static std::uint32_t ReadUInt32(IO::ByteStream& stream);
    // A MIDI variable-length quantity. The file standard allows four bytes
    // (28 bits); a fifth continuation byte is refused, so a damaged file cannot
    // overflow the value.
    static std::int32_t ReadVlv(IO::ByteStream& stream);
};

}  // namespace Dozud
