#pragma once
// Uncompressed PCM WAVE files for the legacy library: integer sample words
// in the file, doubles in -1..1 in memory.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "synth/legacy/midi/ByteStream.h"

namespace Dozud::File::Wave {

enum class WaveFileFormat : std::uint16_t {
    MicrosoftPcm = 1,
    IeeeFloat = 3,
    IbmMuLaw = 257,
    IbmALaw = 258,
    IbmAdpcm = 259,
    Extensible = 65534,
};

class WaveFile {
public:
    // A PCM description for writing.
    WaveFile(int channels, int samplePerSec, int bytesPerSample);
    explicit WaveFile(IO::ByteStream& stream) { Read(stream); }

    std::uint16_t FormatTag = 1;
    std::uint16_t Channels = 0;
    std::uint32_t SamplePerSec = 0;
    std::uint32_t AvgBytesPerSec = 0;
    std::uint16_t BlockAlign = 0;
    std::uint16_t BitsPerSample = 0;
    std::vector<std::uint8_t> Data;
    std::vector<double> Samples;  // channels interleaved as in the file

    WaveFileFormat Format() const { return static_cast<WaveFileFormat>(FormatTag); }

    // Throws Dozud::FileFormatException. Chunks may stand before the format
    // chunk, and the extensible header is read when its sub-format is PCM.
    void Read(IO::ByteStream& stream);
    void BuildSamples(IO::ByteStream& stream);
    // Samples outside -1..1 are clipped to the largest word rather than
    // wrapped around. The 8-bit word for 0 is 127, as the conversion
    // (s + 1) × 127 gives, not the usual 128.
    void BuildData();
    // Converts further samples onto the end of Data, as BuildData does, so a
    // long render need not be held as doubles too.
    template <class Sample>
    void AppendData(std::span<const Sample> samples);
    void Write(IO::ByteStream& stream) const;
    std::string ToString() const;

private:
    int BytesPerSample() const { return BitsPerSample / 8; }
};

}  // namespace Dozud::File::Wave
