/*
 * Checks the conversion of a float colour channel to a byte, including values out of range and
 * NaN, which gives 0.
 */
#include "toolkit/Color.h"

#include <gtest/gtest.h>

#include <limits>

// A half rounds up: 0.5 * 255 = 127.5 gives 128.
TEST(Color, ChannelsBecomeBytesRoundedToTheNearestAndClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float channel;
        int byte;
    } cases[] = {{0, 0},   {1, 255}, {0.5f, 128}, {1 / 255.0f, 1}, {0.499f / 255, 0},    {-1, 0},
                 {2, 255}, {nan, 0}, {inf, 255},  {-inf, 0},       {254.49f / 255, 254}, {254.51f / 255, 255}};
    for (const Case& c : cases) EXPECT_EQ(Uif::ColorByte(c.channel), c.byte) << c.channel;
}
