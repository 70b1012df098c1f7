#pragma once
// Little-endian readers and writers of the legacy file layer. Each call keeps
// its bytes in transit on its own stack, so two readers on two threads do not
// share a scratch buffer.

#include <cstdint>
#include <string>

#include "synth/legacy/midi/ByteStream.h"

namespace Dozud::File {

struct StreamHelperLe {
    // Zero bytes stay in the string.
    static std::string ReadString(IO::ByteStream& stream, int length);
    static void WriteString(IO::ByteStream& stream, const std::string& text);
    static std::int16_t ReadInt16(IO::ByteStream& stream);
    static std::uint16_t ReadUInt16(IO::ByteStream& stream);
    static std::int32_t ReadInt24(IO::ByteStream& stream);
    static std::uint32_t ReadUInt24(IO::ByteStream& stream);
    static std::int32_t ReadInt32(IO::ByteStream& stream);
    static std::uint32_t ReadUInt32(IO::ByteStream& stream);
    static void WriteInt16(IO::ByteStream& stream, std::int16_t value);
    static void WriteUInt16(IO::ByteStream& stream, std::uint16_t value);
    static void WriteInt24(IO::ByteStream& stream, std::int32_t value);  // the low three bytes
    static void WriteInt32(IO::ByteStream& stream, std::int32_t value);
    static void WriteUInt32(IO::ByteStream& stream, std::uint32_t value);
};

}  // namespace Dozud::File
