#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "storage/JsonContext.h"
#include "storage/JsonParser.h"

using Jsonf::JsonError;
using Jsonf::List;
using Jsonf::Object;
using Jsonf::Value;

namespace {

Value Parse(std::string_view text) { return Jsonf::JsonContext().Parse(text); }

// Parsed from a buffer of exactly the text's size, so a read past its end
// is a sanitizer error, not a look at a string's spare room.
std::string ErrorOf(std::string_view text) {
    const std::vector<char> exact(text.begin(), text.end());
    try {
        Parse(std::string_view(exact.data(), exact.size()));
    } catch (const JsonError& e) {
        return e.Message();
    }
    return "(parsed)";
}

const std::string kCannot = "Cannot parse JSON when reading character ";
const std::string kEnded = "Cannot parse JSON: the text ends inside a value";

}  // namespace

TEST(JsonParserTest, TolerantShapesParseAsStored) {
    struct Case {
        const char* text;
        Value expected;
    };
    const Case cases[] = {
        {"[1 2]", List{1, 2}},
        {"[1,,2,]", List{1, 2}},
        {"[,1]", List{1}},
        {"[ , , ]", List{}},
        {"{}abc", Object{}},
        {"  true  garbage", true},
        {"{\"a\"=1}", Object{{"a", 1}}},  // the character after a key is not checked
        {"{,\"a\":1,,\"b\":2,}", Object{{"a", 1}, {"b", 2}}},
        {"{'a\":1}", Object{{"a", 1}}},  // the key's first character is skipped as its quote
        {"\t\r\n null", nullptr},
        {"nxyz", nullptr},  // literals are taken by their first letter
        {"tru", true},      // ... and nothing after the root is read
        {"[trux,fals0]", List{true, false}},
        {"[nul\xC3\xA9]", List{nullptr}},  // characters are skipped, not bytes
        {"{\xC3\xA9\":1}", Object{{"", 1}}},
        {"{\"a\"\xE2\x86\x92 2}", Object{{"a", 2}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.text;
}

TEST(JsonParserTest, MalformedTextFailsWithTheOffendingCharacter) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"", kCannot + '\0'},
        {"   \n\t", kCannot + '\0'},
        {"+1", kCannot + "+"},
        {".5", kCannot + "."},
        {"[1,", kCannot + '\0'},
        {"[nul]", kCannot + '\0'},     // the fourth skipped character was the bracket
        {"{\"a\" 1}", kCannot + "}"},  // the 1 is taken for the colon
        {"[undefined]", kCannot + "u"},
        {"[\xC3\xA9]", kCannot + "\xC3\xA9"},  // a whole UTF-8 character is named
        {"\"never closed", kEnded},
        {"\"ends in a backslash\\", kEnded},
        {"\"\\u12", kEnded},
        {"[n", kEnded},  // the literal ran past the end of the text
        {"{\"a\":fals", kEnded},
        {"{", kEnded},
        {"{\"a\"", kEnded},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.text), c.message) << c.text;
}

TEST(JsonParserTest, DeepNestingFailsCleanlyInsteadOfOverflowingTheStack) {
    int limit = Jsonf::JsonParser::MAX_NESTING;
    std::string ok = std::string(limit, '[') + std::string(limit, ']');
    EXPECT_TRUE(Parse(ok).IsList());
    std::string objects;
    for (int i = 0; i < limit; ++i) objects += "{\"a\":";
    objects += "1" + std::string(limit, '}');
    EXPECT_TRUE(Parse(objects).IsObject());

    EXPECT_EQ(ErrorOf(std::string(limit + 1, '[')), kCannot + "[");
    EXPECT_EQ(ErrorOf(std::string(1000000, '[')), kCannot + "[");
    std::string mixed;
    for (int i = 0; i < 100000; ++i) mixed += "{\"k\":[";
    EXPECT_EQ(ErrorOf(mixed).substr(0, kCannot.size()), kCannot);
}

TEST(JsonParserTest, StringEscapes) {
    struct Case {
        const char* text;
        std::string expected;
    };
    const Case cases[] = {
        {R"("plain")", "plain"},
        {R"("a\"b\/c\\d")", "a\"b/c\\d"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\u00e9")", "\xC3\xA9"},
        {R"("\u00E9")", "\xC3\xA9"},
        {R"("\u004G")", "P"},  // G counts as 16: 0x40 | 0x10
        {"\"\\u00\xC3\xA9"
         "9\"",
         "\xE0\xA4\xA9"},  // 0, 0, é (by its code point), 9: U+0929
        {R"("\q")", "q"},  // an unknown escape keeps the character
        {R"("\u0000x")", std::string("\0x", 2)},
        {R"("\u20AC")", "\xE2\x82\xAC"},
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},  // a surrogate pair is one character
        {R"("\ud83dx")", "\xEF\xBF\xBDx"},          // lone surrogates become U+FFFD
        {R"("\ude00\ud83d")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {R"("\ud83d\u0041")",
         "\xEF\xBF\xBD"
         "A"},
        {"\"caf\xC3\xA9 \xE2\x82\xAC\"", "caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 passes through
        {R"("a long run of plain text before\n and after an escape")",
         "a long run of plain text before\n and after an escape"},
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text).AsString(), c.expected) << c.text;
}

TEST(JsonParserTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"\"a\xFFz\"", "a" + r + "z"},
        {"\"\xC3\"", r},                          // cut short by the closing quote
        {"\"\xC0\xAF\"", r + r},                  // overlong, one replacement per byte
        {"\"\xED\xA0\x80\"", r + r + r},          // an encoded surrogate
        {"\"\xF4\x90\x80\x80\"", r + r + r + r},  // beyond U+10FFFF
        {"\"caf\xC3\xA9\xE9\\n\xF0\x9F\x8E\xB5\"", "caf\xC3\xA9" + r + "\n\xF0\x9F\x8E\xB5"},
        {"\"\xEF\xBF\xBD\"", r},  // a stored U+FFFD stays one
        {"\"" + std::string(40, 'x') + "\x80" + std::string(40, 'y') + "\"",
         std::string(40, 'x') + r + std::string(40, 'y')},  // inside a long ASCII run
    };
    for (const Case& c : cases) EXPECT_EQ(Parse(c.text).AsString(), c.expected) << c.text;

    // Keys are strings too; the tree written back is valid UTF-8 text.
    Value keyed = Parse("{\"k\xFE\":\"v\xC3\"}");
    EXPECT_EQ(std::string_view(keyed.AsObject().At(0).first), "k" + r);
    EXPECT_EQ(Jsonf::JsonContext().Stringify(keyed), "{\"k" + r + "\":\"v" + r + "\"}");
}

TEST(JsonParserTest, PartsCopiedOutOfADocumentOutliveIt) {
    Value songs;
    {
        Jsonf::Document document = Jsonf::JsonContext().Parse(
            R"({"songs":[{"title":"a title long enough to leave the string's own room"}]})");
        songs = *document->Find("songs");
    }
    EXPECT_EQ(songs.Find(0)->Find("title")->AsString(), "a title long enough to leave the string's own room");
    Value copy = songs;
    EXPECT_EQ(copy, songs);
}

TEST(JsonParserTest, LongListsKeepEveryElementInOrder) {
    // Past a thousand elements a list is built another way (counted ahead
    // when it holds plain numbers only, in segments otherwise).
    auto numbers = [](int from, int to, const char* separator) {
        std::string text;
        for (int i = from; i < to; ++i) text += std::to_string(i) + separator;
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        std::size_t size;
    };
    const Case cases[] = {
        {"plain numbers", "[" + numbers(0, 3000, ",") + "]", 3000},
        {"numbers the count takes for fewer", "[" + numbers(0, 1500, ",") + numbers(1500, 3000, "-1 ") + "]", 4500},
        {"numbers, then strings", "[" + numbers(0, 1500, ",") + std::string(1500 * 4, ' ') + "\"s\",\"t\"]", 1502},
        {"strings, then numbers", "[" + std::string(1100, ' ') + "\"s\"," + numbers(1, 3000, " ") + "]", 3000},
        {"commas without elements", "[" + numbers(0, 1100, ",") + std::string(100000, ',') + "7]", 1101},
    };
    for (const Case& c : cases) {
        const Value v = Parse(c.text);
        ASSERT_EQ(v.AsList().size(), c.size) << c.what;
        EXPECT_EQ(*v.Find(std::size_t{1}), Value(1)) << c.what;
    }
    const Value split = Parse(cases[1].text);
    EXPECT_EQ(*split.Find(std::size_t{1500}), Value(1500));
    EXPECT_EQ(*split.Find(std::size_t{1501}), Value(-1));
    EXPECT_EQ(*Parse(cases[4].text).Find(std::size_t{1100}), Value(7));

    std::string nested = "[";
    for (int i = 0; i < 1100; ++i) nested += "[" + numbers(0, 1100, ",") + "],";
    const Value grid = Parse(nested + "]");
    ASSERT_EQ(grid.AsList().size(), 1100u);
    EXPECT_EQ(grid.Find(std::size_t{1099})->AsList().size(), 1100u);
    EXPECT_EQ(*grid.Find(std::size_t{1099})->Find(std::size_t{1099}), Value(1099));
}

TEST(JsonParserTest, NumbersFollowTheStoredArithmeticBitForBit) {
    auto bits = [](double d) { return std::bit_cast<std::uint64_t>(d); };
    double expected125 = 1.0;
    expected125 = expected125 + 0.1 * 2;
    expected125 = expected125 + 0.010000000000000002 * 5;
    EXPECT_EQ(bits(Parse("1.25").AsNumber()), bits(expected125));

    EXPECT_TRUE(std::signbit(Parse("-").AsNumber()));
    EXPECT_EQ(Parse("-").AsNumber(), 0.0);
    EXPECT_EQ(Parse("2e").AsNumber(), 2.0);
    EXPECT_EQ(Parse("1E2").AsNumber(), 100.0);
    EXPECT_EQ(Parse("1e+2").AsNumber(), 100.0);
    EXPECT_EQ(Parse("5e-1").AsNumber(), 0.5);
    EXPECT_EQ(Parse("007").AsNumber(), 7.0);
    EXPECT_EQ(Parse("3.").AsNumber(), 3.0);
    EXPECT_EQ(Parse("[-2.5e1]").AsList()[0].AsNumber(), -25.0);
    EXPECT_TRUE(std::isinf(Parse("1e400").AsNumber()));
    EXPECT_TRUE(std::isnan(Parse("0e400").AsNumber()));

    // Integer digits accumulate as value * 10 + d in doubles; long digit runs
    // pass 2^53, where that arithmetic starts rounding.
    for (const char* text :
         {"9007199254740993", "123456789012345678901234567890", "18446744073709551615", "900719925474099",
          "9007199254740991", "-36028797018963971.75e-3", "0.1234567890123456789", "123.456e7"}) {
        const char* p = text;
        double sign = 1, value = 0, scale = 0.1, exponentSign = 1, exponent = 0;
        if (*p == '-') sign = -1, ++p;
        for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
        if (*p == '.')
            for (++p; *p >= '0' && *p <= '9'; ++p) value = value + scale * (*p - '0'), scale = scale * 0.1;
        double factor = sign;
        if (*p == 'e') {
            ++p;
            if (*p == '-') exponentSign = -1, ++p;
            for (; *p >= '0' && *p <= '9'; ++p) exponent = exponent * 10 + (*p - '0');
            factor = sign * std::pow(10.0, exponentSign * exponent);
        }
        EXPECT_EQ(bits(Parse(text).AsNumber()), bits(value * factor)) << text;
    }
}

TEST(JsonParserTest, ObjectsKeepFirstAppearanceOrderAndReplaceInPlace) {
    Value v = Parse(R"({"b":1,"a":2,"b":3,"c":{"x":[true,false,null]}})");
    const Object& o = v.AsObject();
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o.At(0).first, "b");
    EXPECT_EQ(o.At(0).second, Value(3));
    EXPECT_EQ(o.At(1).first, "a");
    EXPECT_EQ(o.At(2).first, "c");
    EXPECT_EQ(*v.Find("c")->Find("x")->Find(2), Value());

    // Past a dozen keys lookups go through the hash index; order and
    // replacement must behave the same.
    std::string text = "{";
    for (int i = 0; i < 200; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k7\":\"again\",\"k150\":null}";
    Value big = Parse(text);
    ASSERT_EQ(big.AsObject().size(), 200u);
    EXPECT_EQ(big.AsObject().At(7).second, Value("again"));
    EXPECT_EQ(*big.Find("k150"), Value());
    EXPECT_EQ(*big.Find("k199"), Value(199));
    EXPECT_EQ(big.Find("k200"), nullptr);
    Object copy = big.AsObject();
    EXPECT_TRUE(copy.Erase("k0"));
    EXPECT_EQ(copy.At(0).first, "k1");
    EXPECT_EQ(*copy.Find("k199"), Value(199));
    EXPECT_FALSE(copy.Contains("k0"));
}
