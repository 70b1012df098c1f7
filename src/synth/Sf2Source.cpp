/*
 * Gives bounds-checked random access to bytes in memory or in a file. Each Read calls CheckRange
 * first, then copies from the span or seeks and reads the stream.
 */
#include "synth/Sf2Source.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace Dozud::V3 {

std::vector<std::uint8_t> Sf2Source::ReadBytes(std::size_t pos, std::size_t count) {
    // Checked before the allocation, so an absurd count throws instead of reserving memory for it.
    CheckRange(pos, count);
    std::vector<std::uint8_t> bytes(count);
    Read(pos, bytes);
    return bytes;
}

void Sf2Source::CheckRange(std::size_t pos, std::size_t count) const {
    // Written as a subtraction because pos + count could wrap around; the first test keeps Size()
    // - pos from going below zero.
    if (pos > Size() || Size() - pos < count) {
        throw std::out_of_range("read of " + std::to_string(count) + " bytes at byte offset " + std::to_string(pos) +
                                " runs past the end of the " + std::to_string(Size()) + " bytes");
    }
}

void Sf2SpanSource::Read(std::size_t pos, std::span<std::uint8_t> out) {
    CheckRange(pos, out.size());
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos), out.size(), out.begin());
}

Sf2FileSource::Sf2FileSource(const std::filesystem::path& path) : in_(path, std::ios::binary) {
    std::error_code error;
    if (!in_ || !std::filesystem::is_regular_file(path, error)) throw std::runtime_error("cannot open the file");
    in_.seekg(0, std::ios::end);
    const std::streamoff size = in_.tellg();
    if (size < 0) throw std::runtime_error("cannot tell the file's size");
    size_ = static_cast<std::size_t>(size);
}

void Sf2FileSource::Read(std::size_t pos, std::span<std::uint8_t> out) {
    CheckRange(pos, out.size());
    // A failed read leaves the stream's error state set, and seekg would then fail on every later
    // call.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(pos));
    if (!in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()))) {
        throw std::runtime_error("read error at byte " + std::to_string(pos));
    }
}

}  // namespace Dozud::V3
