/*
 * Reads and writes one RIFF chunk, keeping its data in memory.
 */
#include "synth/legacy/file/RiffChunk.h"

#include "synth/legacy/file/StreamHelperLe.h"
#include "synth/legacy/midi/FileFormatException.h"

namespace Dozud::File {

// Size and Pad are taken before data is moved from, which relies on Data being declared last.
RiffChunk::RiffChunk(std::string id, std::vector<std::uint8_t> data)
    : Id(std::move(id)),
      Size(static_cast<std::uint32_t>(data.size())),
      Pad(static_cast<std::uint8_t>(data.size() & 1)),
      Data(std::move(data)) {}

void RiffChunk::Read(IO::ByteStream& stream) {
    Id = StreamHelperLe::ReadString(stream, 4);
    Size = StreamHelperLe::ReadUInt32(stream);
    Pad = static_cast<std::uint8_t>(Size & 1);
    // Checked before ReadBytes, so a damaged size cannot ask for more than the stream holds.
    if (Size > stream.Remaining())
        throw FileFormatException("RiffChunk[" + Id + "].Size", std::to_string(Size),
                                  "[at most " + std::to_string(stream.Remaining()) + " bytes left]");
    Data = stream.ReadBytes(Size);
    // Some writers leave out the pad byte of the last chunk.
    stream.Skip(std::min<std::size_t>(Pad, stream.Remaining()));
}

// Size and Pad are written as stored, so code that changes Data must update both first.
void RiffChunk::Write(IO::ByteStream& stream) const {
    StreamHelperLe::WriteString(stream, Id);
    StreamHelperLe::WriteUInt32(stream, Size);
    stream.WriteBytes(Data);
    if (Pad) stream.WriteByte(0);
}

}  // namespace Dozud::File
