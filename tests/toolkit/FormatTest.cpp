/*
 * Checks text formatting with numbered placeholders, number specifiers, widths and escaped braces,
 * the wording of counts, and the errors for malformed patterns.
 */
#include "toolkit/Format.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Systemf::Format;

TEST(Format, SpecifiersAreCultureInvariant) {
    struct Case {
        std::string pattern;
        Systemf::FormatArg arg;
        std::string expected;
    };
    // P multiplies by 100 before it rounds, so 0.1234 becomes 12.34 %. A negative value that
    // rounds to zero loses its sign, and 2.5 with no decimals gives 2. A positive width pads on
    // the left, a negative one on the right.
    const Case cases[] = {
        {"{0}", 42, "42"},
        {"{0:N0}", 1234567, "1,234,567"},
        {"{0:N0}", -1234.6, "-1,235"},
        {"{0:N}", 1234.5, "1,234.50"},
        {"{0:F2}", 3.14159, "3.14"},
        {"{0:F0}", 2.5f, "2"},
        {"{0:F2}", -0.001, "0.00"},
        {"{0:P}", 0.1234, "12.34 %"},
        {"{0:P0}", 0.5, "50 %"},
        {"{0:P1}", 1.0, "100.0 %"},
        {"{0:D3}", 7, "007"},
        {"{0:X}", 255, "FF"},
        {"{0}", 0.1f, "0.1"},
        {"{0}", 1e20, "1E+20"},
        {"{0}", "text", "text"},
        {"{0}", true, "True"},
        {"[{0,5}]", 42, "[   42]"},
        {"[{0,-5}]", 42, "[42   ]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Format(c.pattern, c.arg), c.expected) << c.pattern;
    }
}

TEST(Format, PlaceholdersCanRepeatAndBracesEscape) {
    EXPECT_EQ(Format("{1} and {0}, {1}", "a", "b"), "b and a, b");
    // Read from the left: a doubled brace gives one brace, then comes the placeholder, then the
    // doubled closing brace.
    EXPECT_EQ(Format("{{{0}}}", 5), "{5}");
    EXPECT_EQ(Format("no placeholders"), "no placeholders");
}

TEST(Format, ACountTakesTheSingularOnlyForOne) {
    EXPECT_EQ(Systemf::FormatCount(1, "song", "songs"), "1 song");
    EXPECT_EQ(Systemf::FormatCount(0, "song", "songs"), "0 songs");
    // Only exactly 1 is singular, so -1 takes the plural.
    EXPECT_EQ(Systemf::FormatCount(-1, "song", "songs"), "-1 songs");
    EXPECT_EQ(Systemf::FormatCount(1024, "midi", "midis"), "1,024 midis");
}

TEST(Format, MalformedPatternsNameThePattern) {
    // Just one argument is passed, which puts index 1 out of range.
    for (const char* bad : {"{1}", "{0", "{x}", "a}b", "{-1}"}) {
        try {
            Format(bad, 1);
            ADD_FAILURE() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}
