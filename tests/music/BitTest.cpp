/*
 * Exercises the byte readers that take an array and a position, return a value and move the
 * position past what was read. Bit reads little-endian numbers and strings, BitBe big-endian
 * numbers and variable-length quantities. The position is shared from call to call, so consecutive
 * reads walk through the array and the tests reset it to read the same bytes again.
 */
#include "music/Bit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

using Unsaf::Bit;
using Unsaf::BitBe;

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Bit, ReadsLittleAndBigEndianValuesAndAdvances) {
    const Bytes bytes{0x80, 0xFF, 0x01, 0x02};
    int pos = 0;
    EXPECT_EQ(Bit::ReadUInt16(bytes, pos), 0xFF80);
    EXPECT_EQ(pos, 2);
    pos = 0;
    // The top bit is the sign, so 0xFF80 reads as -128.
    EXPECT_EQ(Bit::ReadInt16(bytes, pos), static_cast<std::int16_t>(0xFF80));
    pos = 0;
    EXPECT_EQ(Bit::ReadUInt32(bytes, pos), 0x0201FF80u);
    EXPECT_EQ(pos, 4);
    pos = 0;
    EXPECT_EQ(Bit::ReadInt32(bytes, pos), 0x0201FF80);
    pos = 0;
    EXPECT_EQ(BitBe::ReadInt16(bytes, pos), static_cast<std::int16_t>(0x80FF));
    pos = 0;
    EXPECT_EQ(BitBe::ReadInt32(bytes, pos), static_cast<std::int32_t>(0x80FF0102u));
    pos = 1;
    // The 24-bit value has to be sign-extended by hand: FF 01 02 has its top bit set, so 0x1000000
    // is subtracted, giving -65278.
    EXPECT_EQ(BitBe::ReadInt24(bytes, pos), static_cast<std::int32_t>(0xFF0102u - 0x1000000u));
    EXPECT_EQ(pos, 4);
    const Bytes positive{0x7F, 0x00, 0x01};
    pos = 0;
    EXPECT_EQ(BitBe::ReadInt24(positive, pos), 0x7F0001);
}

TEST(Bit, ReadsVariableLengthQuantities) {
    struct Case {
        Bytes bytes;
        std::int32_t value;
        int advance;
    };
    // Each byte gives seven bits and its top bit says that another follows: 81 80 00 is 1 shifted
    // left by 14, or 16384. In 00 55 the second byte is not touched.
    const Case cases[] = {
        {{0x7F}, 127, 1},
        {{0x81, 0x80, 0x00}, 16384, 3},
        {{0x00, 0x55}, 0, 1},
        {{0xFF, 0xFF, 0xFF, 0x7F}, 0x0FFFFFFF, 4},
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        EXPECT_EQ(BitBe::ReadVlv(c.bytes, pos), c.value);
        EXPECT_EQ(pos, static_cast<std::size_t>(c.advance));
    }
}

TEST(Bit, RejectsAVariableLengthQuantityOfMoreThanFourBytesNamingItsOffset) {
    const Bytes bytes{0x00, 0x81, 0x81, 0x81, 0x81, 0x01};
    // Starting at 1 shows that the message names where the quantity begins, not the byte at which
    // reading gave up.
    int pos = 1;
    try {
        BitBe::ReadVlv(bytes, pos);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("offset 1 is longer than 4 bytes"), std::string::npos) << e.what();
    }
}

TEST(Bit, ThrowsOutOfRangeForEveryReadOutsideTheArray) {
    const Bytes bytes{1, 2, 3};
    const auto throwsAt = [&](auto read, int start) {
        int pos = start;
        EXPECT_THROW(read(pos), std::out_of_range) << "at " << start;
        EXPECT_EQ(pos, start) << "a failed read must not move the position";
    };
    throwsAt([&](int& p) { return Bit::ReadByte(bytes, p); }, 3);
    throwsAt([&](int& p) { return Bit::ReadByte(bytes, p); }, -1);
    // One of the two bytes is still there at position 2, so the whole width must be checked before
    // the position moves.
    throwsAt([&](int& p) { return Bit::ReadUInt16(bytes, p); }, 2);
    throwsAt([&](int& p) { return Bit::ReadUInt32(bytes, p); }, 0);
    throwsAt([&](int& p) { return BitBe::ReadInt24(bytes, p); }, 1);
    throwsAt([&](int& p) { return Bit::ReadStringAscii(bytes, p, 4); }, 0);
    const Bytes unfinished{0x81, 0x82};
    int pos = 0;
    // Both bytes announce a successor and the array ends before the four-byte limit, so this is a
    // range error, not a too-long quantity.
    EXPECT_THROW(BitBe::ReadVlv(unfinished, pos), std::out_of_range);
}

TEST(Bit, DecodesStringsKeepingEveryByteCount) {
    const Bytes bytes{'a', 0, 'b', 0xE9, 0xC3, 0xA9, 0xFF, 'z'};
    int pos = 0;
    // The length is passed explicitly because the text holds a zero byte, which would otherwise
    // end it. 0xE9 is not ASCII and becomes a question mark.
    EXPECT_EQ(Bit::ReadStringAscii(bytes, pos, 4), std::string("a\0b?", 4));
    EXPECT_EQ(pos, 4);
    // A valid two-byte sequence stays, a stray 0xFF becomes U+FFFD.
    EXPECT_EQ(Bit::ReadStringUtf8(bytes, pos, 4), "\xC3\xA9\xEF\xBF\xBDz");
    EXPECT_EQ(pos, 8);
    pos = 0;
    // A lead byte without its continuation (0xE9 then 0xC3) is replaced, not swallowed.
    const Bytes cut{0xE9, 'x'};
    EXPECT_EQ(Bit::ReadStringUtf8(cut, pos, 2), "\xEF\xBF\xBDx");
}

}  // namespace
