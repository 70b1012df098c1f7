#pragma once
// The format and size of a PNG or JPEG picture, read from its first bytes
// without decoding it, so that a picture too large to keep is refused before
// any pixel memory is taken (covers come from the network).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace Lumavell::Engine {

enum class ImageFormat { Png, Jpeg };

struct ImageHeader {
    ImageFormat format = ImageFormat::Png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The largest width or height a texture may have.
inline constexpr std::uint32_t MAX_TEXTURE_SIZE = 16384;

// Copies up to out.size() bytes from `offset` into out and returns how many
// there were (fewer at the end of the data).
using ImageByteReader = std::function<std::size_t(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Throws std::runtime_error naming `name` when the bytes are neither PNG nor
// JPEG, when the header is cut short or damaged, or when a side is 0 or
// beyond MAX_TEXTURE_SIZE. Reads only the header (for a JPEG, the segments
// before its frame header).
ImageHeader ReadImageHeader(const ImageByteReader& read, std::string_view name);
ImageHeader ReadImageHeader(std::span<const std::uint8_t> bytes, std::string_view name);

// Throws std::runtime_error naming `name` unless the PNG's chunks, walked
// from the signature, each fit within its `size` bytes and end with IEND.
// The decoder ignores a read past the end and goes on with stale bytes, so a
// file cut short or with a chunk running past the end could keep it in a loop
// for ever; only a PNG that passes this reaches it.
void CheckPngChunks(const ImageByteReader& read, std::uint64_t size, std::string_view name);

}  // namespace Lumavell::Engine
