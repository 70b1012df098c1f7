#include "synth/WavWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace Dozud::V3 {

namespace {

// The longest header (float: RIFF, fmt with extension, fact, data) is 58 bytes.
struct Header {
    std::uint8_t bytes[64] = {};
    std::size_t size = 0;
    void Put16(std::uint16_t v) {
        bytes[size++] = static_cast<std::uint8_t>(v);
        bytes[size++] = static_cast<std::uint8_t>(v >> 8);
    }
    void Put32(std::uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) bytes[size++] = static_cast<std::uint8_t>(v >> shift);
    }
    void PutTag(const char* tag) {
        for (int i = 0; i < 4; ++i) bytes[size++] = static_cast<std::uint8_t>(tag[i]);
    }
};

// Room left for the samples under the 32-bit RIFF sizes.
constexpr std::uint64_t kMaxDataBytes = std::numeric_limits<std::uint32_t>::max() - 64;

}  // namespace

WavWriter::WavWriter(std::filesystem::path path, int sampleRate, Format format)
    : path_(std::move(path)), sampleRate_(sampleRate), format_(format) {
    if (sampleRate <= 0) throw std::invalid_argument(path_.string() + ": sample rate must be positive");
    // A render is made again rather than recovered, so it is not flushed to
    // disk before it replaces the old file.
    out_.emplace(path_, Systemf::Durability::Deferred);
    pending_.reserve(FLUSH_BYTES + 8192);
    WriteHeader(0, false);
}

WavWriter::~WavWriter() = default;

void WavWriter::WriteHeader(std::uint32_t dataBytes, bool replace) {
    const bool isFloat = format_ == Format::Float32;
    const std::uint32_t blockAlign = 2 * BytesPerSample();
    Header h;
    h.PutTag("RIFF");
    h.Put32(0);  // patched below
    h.PutTag("WAVE");
    h.PutTag("fmt ");
    h.Put32(isFloat ? 18 : 16);
    h.Put16(isFloat ? 3 : 1);  // IEEE float or PCM
    h.Put16(2);
    h.Put32(static_cast<std::uint32_t>(sampleRate_));
    h.Put32(static_cast<std::uint32_t>(sampleRate_) * blockAlign);
    h.Put16(static_cast<std::uint16_t>(blockAlign));
    h.Put16(static_cast<std::uint16_t>(8 * BytesPerSample()));
    if (isFloat) {
        h.Put16(0);
        h.PutTag("fact");
        h.Put32(4);
        h.Put32(dataBytes / blockAlign);
    }
    h.PutTag("data");
    h.Put32(dataBytes);
    const std::uint32_t riffSize = static_cast<std::uint32_t>(h.size - 8) + dataBytes;
    for (int i = 0; i < 4; ++i) h.bytes[4 + i] = static_cast<std::uint8_t>(riffSize >> (8 * i));
    // The header's size depends on the format alone, so the final one takes
    // the place of the first.
    const auto bytes = std::as_bytes(std::span(h.bytes, h.size));
    if (replace) out_->WriteAt(0, bytes);
    else out_->Write(bytes);
}

void WavWriter::Write(std::span<const float> stereo) {
    if (!out_) throw std::logic_error(path_.string() + ": write after the file was finished");
    const std::size_t bytes = stereo.size() * BytesPerSample();
    if (dataBytes_ + bytes > kMaxDataBytes) {
        throw std::runtime_error(path_.string() + ": the output is longer than a WAVE file can hold");
    }
    const void* data = stereo.data();
    if (format_ == Format::Pcm16) {
        // Whole 16-bit values (byte-swapped on a big-endian host), so the
        // loop vectorises.
        pcm_.resize(stereo.size());
        for (std::size_t i = 0; i < stereo.size(); ++i) {
            // Clamped on the bits of |x| (NaN to 0, beyond full scale to 1),
            // then rounded half away from zero.
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(stereo[i]);
            auto magnitude = static_cast<std::int32_t>(bits & 0x7FFFFFFFu);
            magnitude = magnitude > 0x7F800000 ? 0 : magnitude;
            magnitude = magnitude > 0x3F800000 ? 0x3F800000 : magnitude;
            const float x = std::bit_cast<float>(static_cast<std::uint32_t>(magnitude) | (bits & 0x80000000u)) *
                            32767.0f;
            pcm_[i] = static_cast<std::int16_t>(static_cast<std::int32_t>(x + std::copysign(0.5f, x)));
        }
        if constexpr (std::endian::native == std::endian::big) {
            for (std::int16_t& v : pcm_) {
                const auto u = static_cast<std::uint16_t>(v);
                v = static_cast<std::int16_t>(static_cast<std::uint16_t>((u >> 8) | (u << 8)));
            }
        }
        data = pcm_.data();
    } else if constexpr (std::endian::native == std::endian::big) {
        scratch_.resize(bytes);
        for (std::size_t i = 0; i < stereo.size(); ++i) {
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(stereo[i]);
            for (int b = 0; b < 4; ++b) scratch_[4 * i + b] = static_cast<std::uint8_t>(bits >> (8 * b));
        }
        data = scratch_.data();
    }
    const auto* first = static_cast<const std::byte*>(data);
    pending_.insert(pending_.end(), first, first + bytes);
    dataBytes_ += bytes;
    if (pending_.size() >= FLUSH_BYTES) Flush();
}

void WavWriter::Flush() {
    if (!pending_.empty()) out_->Write(pending_);
    pending_.clear();
}

void WavWriter::Finish() {
    if (!out_) throw std::logic_error(path_.string() + ": finished twice");
    Flush();
    WriteHeader(static_cast<std::uint32_t>(dataBytes_), true);
    // Finished, even when the commit fails (it discards the temporary file).
    struct Done {
        std::optional<Systemf::AtomicFileWriter>& out;
        ~Done() { out.reset(); }
    } done{out_};
    out_->Commit();
}

}  // namespace Dozud::V3
