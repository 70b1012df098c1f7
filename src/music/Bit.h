#pragma once
// Bounds-checked byte readers over a byte array with a caller-held position:
// Bit reads little-endian (SoundFont chunks), BitBe big-endian (MIDI). Each
// read tests the whole range first and throws std::out_of_range naming the
// offset, so no input can make a parser read outside its buffer.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace Unsaf {

namespace detail {

[[noreturn]] inline void ThrowOutOfRange(long long pos, std::size_t count, std::size_t size) {
    throw std::out_of_range("read of " + std::to_string(count) + (count == 1 ? " byte" : " bytes") +
                            " at byte offset " + std::to_string(pos) + " runs past the end of the " +
                            std::to_string(size) + " bytes");
}

// Returns the position as an index after checking that [pos, pos + count) lies inside.
template <std::integral Pos>
inline std::size_t Check(std::span<const std::uint8_t> bytes, Pos pos, std::size_t count) {
    if constexpr (std::is_signed_v<Pos>) {
        if (pos < 0) ThrowOutOfRange(static_cast<long long>(pos), count, bytes.size());
    }
    const auto at = static_cast<std::size_t>(pos);
    if (at > bytes.size() || bytes.size() - at < count) {
        ThrowOutOfRange(static_cast<long long>(pos), count, bytes.size());
    }
    // The advanced position must still fit the caller's position type.
    if (at + count > static_cast<std::size_t>(std::numeric_limits<Pos>::max())) {
        ThrowOutOfRange(static_cast<long long>(pos), count, bytes.size());
    }
    return at;
}

}  // namespace detail

struct Bit {
    template <std::integral Pos>
    static std::uint8_t ReadByte(std::span<const std::uint8_t> bytes, Pos& pos) {
        const std::size_t at = detail::Check(bytes, pos, 1);
        pos += 1;
        return bytes[at];
    }

    template <std::integral Pos>
    static std::uint16_t ReadUInt16(std::span<const std::uint8_t> bytes, Pos& pos) {
        const std::size_t at = detail::Check(bytes, pos, 2);
        pos += 2;
        return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
    }

    template <std::integral Pos>
    static std::int16_t ReadInt16(std::span<const std::uint8_t> bytes, Pos& pos) {
        return static_cast<std::int16_t>(ReadUInt16(bytes, pos));
    }

    template <std::integral Pos>
    static std::uint32_t ReadUInt32(std::span<const std::uint8_t> bytes, Pos& pos) {
        const std::size_t at = detail::Check(bytes, pos, 4);
        pos += 4;
        return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
               (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
    }

    template <std::integral Pos>
    static std::int32_t ReadInt32(std::span<const std::uint8_t> bytes, Pos& pos) {
        return static_cast<std::int32_t>(ReadUInt32(bytes, pos));
    }

    // Every byte is consumed; embedded zero bytes stay, bytes above 0x7F become '?'.
    template <std::integral Pos>
    static std::string ReadStringAscii(std::span<const std::uint8_t> bytes, Pos& pos, std::size_t count) {
        const std::size_t at = detail::Check(bytes, pos, count);
        pos += static_cast<Pos>(count);
        std::string text(count, '\0');
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t b = bytes[at + i];
            text[i] = b < 0x80 ? static_cast<char>(b) : '?';
        }
        return text;
    }

    // Every byte is consumed; malformed sequences become U+FFFD so the result is valid UTF-8.
    template <std::integral Pos>
    static std::string ReadStringUtf8(std::span<const std::uint8_t> bytes, Pos& pos, std::size_t count) {
        const std::size_t at = detail::Check(bytes, pos, count);
        pos += static_cast<Pos>(count);
        return DecodeUtf8(bytes.subspan(at, count));
    }

    static std::string DecodeUtf8(std::span<const std::uint8_t> bytes);
};

struct BitBe {
    template <std::integral Pos>
    static std::int16_t ReadInt16(std::span<const std::uint8_t> bytes, Pos& pos) {
        const std::size_t at = detail::Check(bytes, pos, 2);
        pos += 2;
        return static_cast<std::int16_t>(static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]));
    }

    // The first byte is sign-extended: 0x80 or more gives a negative result.
    template <std::integral Pos>
    static std::int32_t ReadInt24(std::span<const std::uint8_t> bytes, Pos& pos) {
        const std::size_t at = detail::Check(bytes, pos, 3);
        pos += 3;
        const std::uint32_t raw = (static_cast<std::uint32_t>(bytes[at]) << 16) |
                                  (static_cast<std::uint32_t>(bytes[at + 1]) << 8) | bytes[at + 2];
        return (raw & 0x800000u) ? static_cast<std::int32_t>(raw) - 0x1000000 : static_cast<std::int32_t>(raw);
    }

    template <std::integral Pos>
    static std::int32_t ReadInt32(std::span<const std::uint8_t> bytes, Pos& pos) {
        const std::size_t at = detail::Check(bytes, pos, 4);
        pos += 4;
        return static_cast<std::int32_t>((static_cast<std::uint32_t>(bytes[at]) << 24) |
                                         (static_cast<std::uint32_t>(bytes[at + 1]) << 16) |
                                         (static_cast<std::uint32_t>(bytes[at + 2]) << 8) | bytes[at + 3]);
    }

    // A MIDI variable-length quantity: seven bits per byte, most significant
    // first. More than four bytes is malformed (and would let a hostile file
    // make one number out of any run of bytes), so it throws std::runtime_error.
    template <std::integral Pos>
    static std::int32_t ReadVlv(std::span<const std::uint8_t> bytes, Pos& pos) {
        const Pos first = pos;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const std::uint8_t b = Bit::ReadByte(bytes, pos);
            value = (value << 7) | (b & 0x7Fu);
            if ((b & 0x80) == 0) return static_cast<std::int32_t>(value);
        }
        throw std::runtime_error("variable-length quantity at byte offset " +
                                 std::to_string(static_cast<long long>(first)) + " is longer than 4 bytes");
    }
};

}  // namespace Unsaf
