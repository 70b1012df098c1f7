#pragma once
// Streams interleaved stereo float samples into a RIFF WAVE file, as 16-bit
// PCM or 32-bit float, through the atomic file writer: the samples go to a
// temporary file of its own next to the target, which replaces the target
// only when Finish succeeds, so an interrupted render never leaves a truncated
// file under the real name and two renders to one file do not mix.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "toolkit/AtomicFile.h"

namespace Dozud::V3 {

class WavWriter {
public:
    enum class Format { Pcm16, Float32 };

    // Throws std::runtime_error naming the file when it cannot be created.
    WavWriter(std::filesystem::path path, int sampleRate, Format format);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // 16-bit output clamps to full scale; NaN becomes silence there.
    void Write(std::span<const float> stereo);
    // Completes the header and moves the file into place.
    void Finish();

    std::uint64_t FramesWritten() const noexcept { return dataBytes_ / (2 * BytesPerSample()); }

private:
    std::uint32_t BytesPerSample() const noexcept { return format_ == Format::Pcm16 ? 2 : 4; }
    // The first header goes at the start; the final one replaces it.
    void WriteHeader(std::uint32_t dataBytes, bool replace);
    void Flush();

    std::filesystem::path path_;
    int sampleRate_;
    Format format_;
    // Until Finish; a writer left unfinished discards its temporary file.
    std::optional<Systemf::AtomicFileWriter> out_;
    std::uint64_t dataBytes_ = 0;
    std::vector<std::uint8_t> scratch_;
    std::vector<std::int16_t> pcm_;
    // Samples wait here until FLUSH_BYTES have gathered: a render hands over
    // a few kilobytes a buffer, and one write call each cost more system
    // time than the rest of the writing.
    static constexpr std::size_t FLUSH_BYTES = 256 * 1024;
    std::vector<std::byte> pending_;
};

}  // namespace Dozud::V3
