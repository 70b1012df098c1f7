// The inline markup of texts, and escaping text from outside.

#include <gtest/gtest.h>

#include "engine/Markup.h"

using namespace Lumavell::Engine;

namespace {

// Joins the parsed code points into UTF-8 again and drops their styles, so tests can compare just
// the visible text.
std::string Plain(const ParsedText& p) {
    std::string out;
    for (auto& c : p.chars) AppendUtf8(out, c.codePoint);
    return out;
}

struct MarkupCase {
    const char* input;
    const char* shown;
};

class MarkupShown : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(MarkupShown, TagsVanishAndTheRestIsLiteral) {
    EXPECT_EQ(Plain(ParseMarkup(GetParam().input, {})), GetParam().shown);
}

// Tags that are unknown, carry a bad value or close nothing stay as text, and so does an unknown
// entity such as "&copy;". An opening tag that is never closed still vanishes.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupShown,
    ::testing::Values(MarkupCase{"<size=18><b>S</b></size>  95.25% accuracy", "S  95.25% accuracy"},
                      MarkupCase{"<color=#ff0000>red</color>", "red"},
                      MarkupCase{"<color=#ff000080>half</color>", "half"}, MarkupCase{"a < b > c", "a < b > c"},
                      MarkupCase{"<i>not ours</i>", "<i>not ours</i>"},
                      MarkupCase{"<size=big>x</size>", "<size=big>x</size>"}, MarkupCase{"</b>stray", "</b>stray"},
                      MarkupCase{"<b>unclosed", "unclosed"}, MarkupCase{"&lt;b&gt; &amp; &copy;", "<b> & &copy;"},
                      MarkupCase{"Tom & Jerry", "Tom & Jerry"}));

TEST(Markup, StylesNestAndCloseInOrder) {
    TextStyle base;
    base.size = 24;
    ParsedText p = ParseMarkup("a<size=18>b<b>c<color=#00ff00>d</color>e</b>f</size>g", base);
    ASSERT_EQ(Plain(p), "abcdefg");
    // Each character holds an index into the list of styles. The argument is a position in
    // "abcdefg", so 3 is the "d", which is bold, green and of size 18 at once.
    auto style = [&](int i) { return p.styles[p.chars[i].style]; };
    EXPECT_EQ(style(0).size, 24);
    EXPECT_EQ(style(1).size, 18);
    EXPECT_TRUE(style(2).bold);
    EXPECT_TRUE(style(3).hasColor);
    EXPECT_EQ(style(3).color, Color::Hex(0x00FF00));
    EXPECT_TRUE(style(3).bold);
    EXPECT_FALSE(style(4).hasColor);
    EXPECT_FALSE(style(5).bold);
    EXPECT_EQ(style(5).size, 18);
    EXPECT_EQ(style(6).size, 24);
}

TEST(Markup, HugeSizesFromOutsideAreCut) {
    ParsedText p = ParseMarkup("<size=950000>x</size>", {});
    // The tag is still accepted and hidden; its size is just limited to the maximum.
    EXPECT_EQ(p.styles[p.chars[0].style].size, MAX_MARKUP_SIZE);
}

TEST(Markup, MismatchedClosingTagStaysText) {
    ParsedText p = ParseMarkup("<b>x</size>y</b>", {});
    EXPECT_EQ(Plain(p), "x</size>y");
    // Index 2 is the "/" of the tag left as text. It is bold because the mismatched tag did not
    // close the open one.
    EXPECT_TRUE(p.styles[p.chars[2].style].bold);
}

TEST(Markup, EscapedOutsideTextShowsExactlyAsTyped) {
    for (const char* outside : {"<b>bold?</b>", "<color=#ff0000>x", "a &lt; b", "&", "<size=99>"}) {
        // The bold tag around the escaped text shows that a "</b>" from outside cannot close it
        // early.
        EXPECT_EQ(Plain(ParseMarkup("<b>" + EscapeMarkup(outside) + "</b>", {})), outside) << outside;
        EXPECT_EQ(StripMarkup(EscapeMarkup(outside)), outside);
    }
}

TEST(Markup, LiteralModeAndIconCodePoints) {
    // The last argument turns the parsing of tags off.
    EXPECT_EQ(Plain(ParseMarkup("<b>x</b>", {}, false)), "<b>x</b>");
    // These three bytes are the UTF-8 form of U+F00C, so one character comes out.
    ParsedText p = ParseMarkup("\xEF\x80\x8C ok", {});
    EXPECT_EQ(p.chars[0].codePoint, U'\uF00C');
}

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(DecodeUtf8("a\xC3\xA9z"), U"aéz");
    // A bad sequence gives one replacement for each of its bytes here: one, two and three in these
    // cases.
    EXPECT_EQ(DecodeUtf8("\xC3"), U"\uFFFD");                      // cut short
    EXPECT_EQ(DecodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");            // overlong
    EXPECT_EQ(DecodeUtf8("\xED\xA0\x80"), U"\uFFFD\uFFFD\uFFFD");  // surrogate
    EXPECT_EQ(DecodeUtf8("\xF0\x9F\x8E\xB5"), U"\U0001F3B5");
    EXPECT_EQ(CodePointCount("日本語"), 3u);
}

TEST(HtmlColor, ParsesHexAndNamesOnly) {
    Color c;
    EXPECT_TRUE(ParseHtmlColor("#3366ff", c));
    EXPECT_EQ(c, Color::Hex(0x3366FF));
    EXPECT_TRUE(ParseHtmlColor("red", c));
    // The short three-digit form is refused, as are bad digits and empty input.
    EXPECT_FALSE(ParseHtmlColor("#36f", c));
    EXPECT_FALSE(ParseHtmlColor("#gg0000", c));
    EXPECT_FALSE(ParseHtmlColor("", c));
}

}  // namespace
