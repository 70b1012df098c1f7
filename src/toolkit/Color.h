#pragma once
// The colour of everything drawn and of the judged blocks: red, green, blue
// and alpha as floats in [0, 1]. Written to pixels through ColorByte, the one
// float-to-byte conversion, so a colour rounds the same wherever it lands.

#include <cstdint>

namespace Uif {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend bool operator==(Color, Color) = default;
    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }
    // 0xRRGGBB (alpha 1).
    static constexpr Color Hex(std::uint32_t rgb) {
        return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1};
    }
};

// A channel in [0, 1] as a byte, rounded to the nearest. Below 0 is 0, above
// 1 is 255, and NaN (a broken tween) is 0 rather than undefined.
constexpr std::uint8_t ColorByte(float v) {
    // Written as selects, so the compiler makes them min and max, not branches.
    v = v > 0 ? v : 0;
    v = v < 1 ? v : 1;
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
}

}  // namespace Uif
