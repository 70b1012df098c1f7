/*
 * Converts between RIFF/WAVE bytes and samples held as doubles of about -1 to 1. Read checks the
 * container, takes the first format and data chunks and lets BuildSamples decode the bytes. The
 * other way, AppendData encodes samples onto Data, BuildData encodes Samples afresh, and Write
 * sends out the header fields and Data as they stand. Data and Samples hold the audio in two forms
 * that are not kept in step: after changing Samples, call BuildData before Write.
 */
#include "synth/legacy/file/WaveFile.h"

#include <algorithm>
#include <cmath>

#include "synth/legacy/file/RiffChunk.h"
#include "synth/legacy/file/StreamHelperLe.h"
#include "synth/legacy/midi/FileFormatException.h"
#include "toolkit/Log.h"

namespace Dozud::File::Wave {

namespace {
constexpr std::uint16_t kExtensible = 0xFFFE;
// The first two bytes of the PCM sub-format GUID; the other fourteen are the
// fixed tail every sub-format shares.
constexpr std::uint16_t kPcmSubFormat = 1;

// Converts with clipping, rounding halves to even.
std::int64_t ToWord(double sample, double scale, double offset, std::int64_t lo, std::int64_t hi) {
    // Clamping comes first, so the scaled value fits the integer cast. The offset serves unsigned
    // 8-bit data, where silence gives (0 + 1) * 127 = 127. In 16 bits 0.5 scales to 16383.5 and
    // rounds to 16384.
    double v = std::nearbyint((std::clamp(sample, -1.0, 1.0) + offset) * scale);
    return std::clamp(static_cast<std::int64_t>(v), lo, hi);
}
}  // namespace

// Describes plain PCM and derives the dependent fields: 2 channels at 44100 with 2 bytes each give
// a block of 4 bytes, 176400 bytes per second and 16 bits.
WaveFile::WaveFile(int channels, int samplePerSec, int bytesPerSample)
    : FormatTag(1),
      Channels(static_cast<std::uint16_t>(channels)),
      SamplePerSec(static_cast<std::uint32_t>(samplePerSec)),
      AvgBytesPerSec(static_cast<std::uint32_t>(channels * samplePerSec * bytesPerSample)),
      BlockAlign(static_cast<std::uint16_t>(channels * bytesPerSample)),
      BitsPerSample(static_cast<std::uint16_t>(bytesPerSample * 8)) {}

void WaveFile::Read(IO::ByteStream& stream) {
    File::RiffChunk master(stream);
    if (master.Id != "RIFF") throw FileFormatException("WaveFile.masterChunk.Id", master.Id, "RIFF");
    IO::ByteStream body = master.GetStream();
    std::string waveId = StreamHelperLe::ReadString(body, 4);
    if (waveId != "WAVE") throw FileFormatException("WaveFile.WaveId", waveId, "WAVE");

    bool haveFormat = false, haveData = false;
    // A chunk needs 8 bytes for its id and length, so a shorter tail is ignored. Chunks after the
    // second of the two wanted ones are not read.
    while (body.Remaining() >= 8 && !(haveFormat && haveData)) {
        File::RiffChunk chunk(body);
        if (chunk.Id == "fmt " && !haveFormat) {
            IO::ByteStream f = chunk.GetStream();
            FormatTag = StreamHelperLe::ReadUInt16(f);
            Channels = StreamHelperLe::ReadUInt16(f);
            SamplePerSec = StreamHelperLe::ReadUInt32(f);
            AvgBytesPerSec = StreamHelperLe::ReadUInt32(f);
            BlockAlign = StreamHelperLe::ReadUInt16(f);
            BitsPerSample = StreamHelperLe::ReadUInt16(f);
            // The extension is its 2-byte size field and 22 more bytes: 2 valid bits, 4 channel
            // mask, 16 sub-format GUID. A PCM sub-format is recorded as tag 1; any other keeps the
            // extensible tag and is refused below.
            if (FormatTag == kExtensible && f.Remaining() >= 2 + 22) {
                f.Skip(2 + 2 + 4);  // cbSize, valid bits, channel mask
                if (StreamHelperLe::ReadUInt16(f) == kPcmSubFormat) FormatTag = 1;
            }
            if (FormatTag != 1) throw FileFormatException("WaveFile.Format", std::to_string(FormatTag), "MicrosoftPcm");
            haveFormat = true;
        } else if (chunk.Id == "data" && !haveData) {
            Data = std::move(chunk.Data);
            haveData = true;
        }
    }
    if (!haveFormat) throw FileFormatException("WaveFile.formatChunk.Id", "null", "fmt ");
    if (!haveData) throw FileFormatException("WaveFile.WaveData", "null", "byte[]");
    // Decoding waits until both chunks are found, because the sample width comes from the format
    // chunk, which may follow the data.
    IO::ByteStream data(Data);
    BuildSamples(data);
}

void WaveFile::BuildSamples(IO::ByteStream& stream) {
    // Zero passes the remainder test, so it is checked separately before the width is used as a
    // divisor.
    if (BitsPerSample % 8 != 0 || BitsPerSample == 0)
        throw FileFormatException("WaveFile.BitsPerSample", std::to_string(BitsPerSample), "[multiple of 8]");
    const int bytes = BytesPerSample();
    Samples.assign(stream.Length() / static_cast<std::size_t>(bytes), 0.0);
    if (bytes <= 4) {
        for (double& s : Samples) {
            switch (bytes) {
                // 8-bit data is unsigned with its centre at 127; the wider widths are signed. The
                // lowest code of those, such as -32768, lands slightly below -1, and 255 slightly
                // above 1.
                case 1: s = stream.ReadByteOrThrow() / 127.0 - 1; break;
                case 2: s = StreamHelperLe::ReadInt16(stream) / 32767.0; break;
                case 3: s = StreamHelperLe::ReadInt24(stream) / 8388607.0; break;
                case 4: s = StreamHelperLe::ReadInt32(stream) / 2147483647.0; break;
            }
        }
    }
    // Catches a partial last sample: 5 bytes of 16-bit data make 2 samples, and position 4 is not
    // length 5. Widths above 4 bytes read nothing, so they fail here too unless the data is empty.
    if (stream.Position() != stream.Length())
        throw FileFormatException("WaveFile.stream.Position", std::to_string(stream.Position()),
                                  std::to_string(stream.Length()));
}

template <class Sample>
void WaveFile::AppendData(std::span<const Sample> samples) {
    const int bytes = BitsPerSample % 8 == 0 ? BytesPerSample() : 0;
    // Widths that cannot be encoded add nothing and raise no error.
    if (bytes < 1 || bytes > 4) return;
    // Data gives up its bytes here and gets them back from TakeData at the end, so nothing in
    // between may use it.
    IO::ByteStream out(std::move(Data));
    out.Seek(out.Length());
    for (double s : samples) {
        switch (bytes) {
            case 1: out.WriteByte(static_cast<std::uint8_t>(ToWord(s, 127, 1, 0, 255))); break;
            case 2:
                StreamHelperLe::WriteInt16(out, static_cast<std::int16_t>(ToWord(s, 32767, 0, -32768, 32767)));
                break;
            case 3:
                StreamHelperLe::WriteInt24(out, static_cast<std::int32_t>(ToWord(s, 8388607, 0, -8388608, 8388607)));
                break;
            case 4:
                StreamHelperLe::WriteInt32(
                    out, static_cast<std::int32_t>(ToWord(s, 2147483647.0, 0, -2147483648LL, 2147483647LL)));
                break;
        }
    }
    Data = out.TakeData();
}
// The template body is in this source file, so other files can link only against the sample types
// listed here.
template void WaveFile::AppendData<float>(std::span<const float>);
template void WaveFile::AppendData<double>(std::span<const double>);

void WaveFile::BuildData() {
    // Without this the samples would be appended to the old bytes. With an unsupported width, Data
    // stays empty.
    Data.clear();
    AppendData(std::span<const double>(Samples));
}

// Builds from the inside out, since each chunk needs its finished contents: format fields, then
// the body, then the RIFF chunk around it. The header fields are not recomputed, so they must
// already agree with Data.
void WaveFile::Write(IO::ByteStream& stream) const {
    Systemf::Log::Info("Write " + ToString());
    IO::ByteStream format;
    StreamHelperLe::WriteUInt16(format, FormatTag);
    StreamHelperLe::WriteUInt16(format, Channels);
    StreamHelperLe::WriteUInt32(format, SamplePerSec);
    StreamHelperLe::WriteUInt32(format, AvgBytesPerSec);
    StreamHelperLe::WriteUInt16(format, BlockAlign);
    StreamHelperLe::WriteUInt16(format, BitsPerSample);
    IO::ByteStream body;
    // The form id comes before the chunks, where Read expects its first four bytes.
    StreamHelperLe::WriteString(body, "WAVE");
    File::RiffChunk("fmt ", format.TakeData()).Write(body);
    File::RiffChunk("data", Data).Write(body);
    File::RiffChunk("RIFF", body.TakeData()).Write(stream);
}

std::string WaveFile::ToString() const {
    std::string format;
    switch (Format()) {
        case WaveFileFormat::MicrosoftPcm: format = "MicrosoftPcm"; break;
        case WaveFileFormat::IeeeFloat: format = "IeeeFloat"; break;
        case WaveFileFormat::IbmMuLaw: format = "IbmMuLaw"; break;
        case WaveFileFormat::IbmALaw: format = "IbmALaw"; break;
        case WaveFileFormat::IbmAdpcm: format = "IbmAdpcm"; break;
        case WaveFileFormat::Extensible: format = "Extensible"; break;
        default: format = std::to_string(FormatTag); break;
    }
    return "[WaveFile: Channels=" + std::to_string(Channels) + ", SamplePerSec=" + std::to_string(SamplePerSec) +
           ", BitsPerSample=" + std::to_string(BitsPerSample) + ", Format=" + format + "]";
}

}  // namespace Dozud::File::Wave
