#pragma once
// A RIFF chunk: a four-character id, a size, the data and the pad byte that
// keeps the next chunk on an even offset.

#include <cstdint>
#include <string>
#include <vector>

#include "synth/legacy/midi/ByteStream.h"

namespace Dozud::File {

class RiffChunk {
public:
    RiffChunk() = default;
    RiffChunk(std::string id, std::vector<std::uint8_t> data);
    explicit RiffChunk(IO::ByteStream& stream) { Read(stream); }

    std::string Id;
    std::uint32_t Size = 0;
    std::uint8_t Pad = 0;
    std::vector<std::uint8_t> Data;

    // Refuses a size larger than what the stream holds, with the chunk's id.
    void Read(IO::ByteStream& stream);
    void Write(IO::ByteStream& stream) const;
    IO::ByteStream GetStream() const { return IO::ByteStream(Data); }
    std::string GetString() const { return std::string(Data.begin(), Data.end()); }
    std::string ToString() const { return "[RiffChunk: Id=" + Id + ", Size=" + std::to_string(Size) + "]"; }
};

}  // namespace Dozud::File
