/*
 * Checks that hint texts are reduced to their first line and to a byte limit without splitting a
 * UTF-8 character, and that several hints fold into one summary within that limit.
 */
#include "toolkit/HintText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Systemf::BoundHintText;

TEST(HintText, ShortTextsStayLongOnesAreCutOnACharacterWithAnEllipsis) {
    EXPECT_EQ(BoundHintText("laneCount 0 is out of range"), "laneCount 0 is out of range");
    EXPECT_EQ(BoundHintText("first line\nstack trace"), "first line");
    EXPECT_EQ(BoundHintText("abcdefghij", 10), "abcdefghij");
    // The ellipsis takes 3 of the 10 bytes, which leaves 7 letters.
    EXPECT_EQ(BoundHintText("abcdefghijk", 10), "abcdefg\xE2\x80\xA6");

    // "é" is two bytes: a cut that would fall inside it steps back before it.
    const std::string accents = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
    // 6 - 3 leaves 3 bytes, which would split the second character, so only one is kept; a limit
    // of 7 leaves 4 bytes for two.
    EXPECT_EQ(BoundHintText(accents, 6), "\xC3\xA9\xE2\x80\xA6");
    EXPECT_EQ(BoundHintText(accents, 7), "\xC3\xA9\xC3\xA9\xE2\x80\xA6");

    const std::string huge(1 << 20, 'K');
    EXPECT_EQ(BoundHintText(huge).size(), Systemf::MAX_HINT_BYTES);
    // Two bytes cannot hold even the ellipsis, so nothing is shown.
    EXPECT_EQ(BoundHintText(huge, 2), "");
}

TEST(HintText, ASummaryShowsTheFirstHintAndCountsTheRestWithinTheBound) {
    EXPECT_EQ(Systemf::HintSummary({}), "");
    const std::vector<std::string> one = {"laneCount 99 is out of range (0 to 48): using 12"};
    EXPECT_EQ(Systemf::HintSummary(one), one[0]);
    const std::vector<std::string> three = {std::string(500, 'x'), "b", "c"};
    const std::string summary = Systemf::HintSummary(three);
    EXPECT_LE(summary.size(), Systemf::MAX_HINT_BYTES);
    // The first hint is cut further so that the count of the others still fits.
    EXPECT_TRUE(summary.ends_with("\xE2\x80\xA6 (and 2 more in the log)")) << summary;
}
