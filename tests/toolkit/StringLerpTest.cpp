/*
 * Checks text that morphs from a source to a target as t goes from 0 to 1. The constructor picks
 * one of three methods: numeric, which counts the numbers when the text around them matches;
 * difference, which works through an edit script; or a cut that joins the head of the target to
 * the tail of the source when neither fits. Lerp then uses that choice for each t, working on code
 * points rather than bytes.
 */
#include "toolkit/StringLerp.h"

#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

using Uif::StringLerp;

namespace {

struct LerpCase {
    const char* source;
    const char* target;
    float t;
    const char* expected;
};

}  // namespace

TEST(StringLerp, WorkedExamplesForEachMethod) {
    const std::vector<LerpCase> cases = {
        {"Hello", "World", 0.0f, "Hello"},
        {"Hello", "World", 0.25f, "WHello"},
        {"Hello", "World", 0.5f, "Worllo"},
        {"Hello", "World", 0.75f, "Worlo"},
        {"Hello", "World", 1.0f, "World"},
        {"0.0", "100", 0.123f, "12.3"},
        {"0.0", "100", 0.25f, "25.0"},
        {"0.0", "100", 0.5f, "50"},
        {"0.0", "100", 1.0f, "100"},
        {"Loading 10%", "Loading 100%", 0.5f, "Loading 55%"},
        {"", "Abc", 0.25f, "A"},
        {"", "Abc", 0.5f, "Ab"},
        {"", "Abc", 1.0f, "Abc"},
        {"-5", "5", 0.5f, "0"},
        {"1.25", "2", 0.5f, "1.6"},
        {"007", "007", 0.3f, "7"},
        {"same", "same", 0.4f, "same"},
        // Clamping: no overshoot, NaN counts as 0.
        {"0", "10", 1.5f, "10"},
        {"0", "10", -1.0f, "0"},
        {"Hello", "World", 7.0f, "World"},
        {"Hello", "World", std::numeric_limits<float>::quiet_NaN(), "Hello"},
    };
    for (const LerpCase& c : cases) {
        // The number of decimals blends too: from "1.25" to "2" one is left halfway, so 1.625
        // shows as 1.6.
        StringLerp lerp(c.source, c.target);
        EXPECT_EQ(lerp.Lerp(c.t), c.expected) << c.source << " -> " << c.target << " at " << c.t;
    }
}

TEST(StringLerp, HelloWorldEditScript) {
    StringLerp lerp("Hello", "World");
    ASSERT_TRUE(lerp.useDifference);
    // Applied in this order to "World", the edits lead back to "Hello": Worlo, Worllo, Woello,
    // WHello, Hello. The expected text at t = 0.5 is the one after two edits, and at t = 0.25 the
    // one after four.
    std::vector<StringLerp::Edit> expected = {
        {StringLerp::SUB, 4, U"o"}, {StringLerp::INS, 4, U"l"}, {StringLerp::SUB, 2, U"e"},
        {StringLerp::SUB, 1, U"H"}, {StringLerp::SUB, 0, U""},
    };
    EXPECT_EQ(lerp.edits, expected);
}

TEST(StringLerp, MethodChoice) {
    StringLerp apples("10 apples", "10 pears");
    EXPECT_FALSE(apples.useNumeric);
    EXPECT_TRUE(apples.useDifference);

    StringLerp emptyTarget("abc", "");
    EXPECT_FALSE(emptyTarget.useNumeric);
    EXPECT_FALSE(emptyTarget.useDifference);

    // 256 x 256 = 65,536 is past the limit; 255 x 257 = 65,535 is inside it.
    StringLerp square(std::string(256, 'a'), std::string(256, 'b'));
    EXPECT_FALSE(square.useDifference);
    StringLerp justInside(std::string(255, 'a'), std::string(257, 'b'));
    EXPECT_TRUE(justInside.useDifference);
    EXPECT_EQ(justInside.Lerp(0), std::string(255, 'a'));
    EXPECT_EQ(justInside.Lerp(1), std::string(257, 'b'));

    // A run of more than 20 digits is several numbers.
    StringLerp longRun(std::string(25, '1'), std::string(25, '2'));
    ASSERT_TRUE(longRun.useNumeric);
    // The 25 digits split into 20 and 5; these two numbers and the text before, between and after
    // them, empty here, make five parts.
    EXPECT_EQ(longRun.sourceParts.size(), 5u);
}

TEST(StringLerp, CutKeepsHeadOfTargetAndSuffixOfSource) {
    std::string longSource(300, 's');
    std::string longTarget(400, 't');
    StringLerp lerp(longSource, longTarget);
    // 300 x 400 = 120,000 is past the size limit, so only the cut is left.
    ASSERT_FALSE(lerp.useNumeric || lerp.useDifference);
    for (float t : {0.0f, 0.1f, 0.5f, 0.999f, 1.0f}) {
        std::string out = lerp.Lerp(t);
        std::size_t head = out.find_first_not_of('t');
        // At t = 1 there is no s at all, and substr with npos would throw.
        if (head == std::string::npos) head = out.size();
        EXPECT_LE(head, longTarget.size());
        EXPECT_EQ(out.substr(head).find_first_not_of('s'), std::string::npos);
    }
}

TEST(StringLerp, WorksOnCodePointsNotBytes) {
    // Every intermediate text must stay valid UTF-8 made of whole characters.
    const std::vector<std::pair<const char*, const char*>> pairs = {
        {"Réglages", "Einstellungen"},
        {"设置", "設定値"},
        {"", "日本語のテキスト"},
        {"🎵 Play", "▶ Lecture"},
    };
    for (auto [source, target] : pairs) {
        StringLerp lerp(source, target);
        EXPECT_EQ(lerp.Lerp(0), source);
        EXPECT_EQ(lerp.Lerp(1), target);
        for (int k = 0; k <= 20; ++k) {
            std::string out = lerp.Lerp(static_cast<float>(k) / 20);
            std::u32string codes = StringLerp::DecodeUtf8(out);
            // DecodeUtf8 keeps a byte it cannot decode as a code in this range, so one here means
            // a character was cut in two.
            for (char32_t c : codes) EXPECT_FALSE(c >= 0xDC80 && c <= 0xDCFF) << "split character in " << out;
        }
    }
    // Cut by characters: half of three characters is two.
    StringLerp cut("", "日本語");
    EXPECT_EQ(cut.Lerp(0.5f), "日本");
}

TEST(StringLerp, InvalidBytesSurviveUnchanged) {
    // 0xff never occurs in UTF-8, and 0xc3 needs a continuation byte, which "(" is not.
    std::string broken = "ab\xff\xc3(";
    EXPECT_EQ(StringLerp::EncodeUtf8(StringLerp::DecodeUtf8(broken)), broken);
    StringLerp lerp(broken, "abc");
    EXPECT_EQ(lerp.Lerp(0), broken);
    EXPECT_EQ(lerp.Lerp(1), "abc");
}

TEST(StringLerp, CostMatrixDefaultsAndMalformedInput) {
    // With default weights this is the plain Levenshtein distance.
    std::vector<std::int32_t> d = StringLerp::CostMatrix(U"kitten", U"sitting", -1, -1, -1);
    // The last cell holds the cost for the whole strings: k to s, e to i and an added g make 3.
    EXPECT_EQ(d.back(), 3);
    EXPECT_THROW(StringLerp::EditPath({1, 2}, U"ab"), std::invalid_argument);
    StringLerp lerp("Hello", "World");
    // The script has five edits, so six is too many; in the next check position 4 of the first
    // edit lies outside the empty text.
    EXPECT_THROW(lerp.PatchString(6, U"World"), std::out_of_range);
    EXPECT_THROW(lerp.PatchString(5, U""), std::out_of_range);
}
