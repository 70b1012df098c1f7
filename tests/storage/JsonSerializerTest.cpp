/*
 * Pins down, byte for byte, the JSON text that Stringify gives for numbers, strings, enums,
 * records, containers and Value trees. Numbers are checked twice: against fixed tables, and
 * against snprintf on a random sequence whose fixed seed makes a failure repeat. Two record types
 * in the unnamed namespace serve as input, one mixing many kinds of member and one nesting itself
 * to probe the depth limit. The tests share no state, and the local Stringify makes a fresh
 * JsonContext for each call.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "storage/JsonContext.h"
#include "storage/JsonHelper.h"

using Jsonf::JsonError;
using Jsonf::List;
using Jsonf::Object;
using Jsonf::Value;

namespace {

// The values stop at 3, so a cast number such as 7 has no name and is written as the quoted number
// "7".
enum class Grade { BEGINNER = 0, EXPERT = 3 };
JSONF_ENUM(Grade, BEGINNER, EXPERT)

struct Chain {
    int level = 0;
    std::unique_ptr<Chain> next;
    JSONF_MEMBERS(Chain, level, next)
};

// Builds from the innermost record outwards: the head made so far becomes the next of a new one,
// so three records carry levels 1, 2, 3 from the outside in. A count of zero gives null, which
// must not be dereferenced as the callers here do.
std::unique_ptr<Chain> MakeChain(int records) {
    std::unique_ptr<Chain> head;
    for (int i = records; i >= 1; --i) {
        auto c = std::make_unique<Chain>();
        c->level = i;
        c->next = std::move(head);
        head = std::move(c);
    }
    return head;
}

// The defaults are the test data: a whole Sample{} is compared with one literal text, so a changed
// default or a new order in JSONF_MEMBERS must be matched there.
struct Sample {
    int count = -8;
    float accuracy = 0.1f;
    double ratio = 0.5;
    std::string title = "a\"b";
    std::optional<std::string> missing;
    Grade grade = Grade::EXPERT;
    // Bytes are written as Base64, not as a list: FF 00 10 splits into the six-bit groups 63, 48,
    // 0, 16, which give "/wAQ".
    std::vector<std::uint8_t> hash{0xFF, 0x00, 0x10};
    // A key that is no string cannot name a JSON member, so this map becomes a list of k/v pairs;
    // a map with string keys becomes an object.
    std::map<int, std::string> names{{1, "x"}};
    std::vector<bool> flags{true, false};
    JSONF_MEMBERS(Sample, count, accuracy, ratio, title, missing, grade, hash, names, flags)
};

// The argument keeps its own type, which matters because a float is written with seven digits and
// a double with fifteen.
std::string Stringify(const auto& v) { return Jsonf::JsonContext().Stringify(v); }

}  // namespace

TEST(JsonSerializerTest, DoublesUseFifteenDigitGeneralFormat) {
    struct Case {
        double value;
        const char* text;
    };
    // The decimal exponent picks the notation: -4 to 14 is written plainly, anything else with E,
    // a sign and at least two digits. So 0.0001 stays plain while 0.00001 becomes 1E-05, and
    // 123456789012345 (exponent 14) stays plain while 1e15 does not.
    const Case cases[] = {
        {-8, "-8"},
        {0.5, "0.5"},
        {0, "0"},
        {-0.0, "-0"},
        {1e20, "1E+20"},
        {1.5e-7, "1.5E-07"},
        {0.0001, "0.0001"},
        {0.00001, "1E-05"},
        {123456789012345, "123456789012345"},
        {1e15, "1E+15"},
        {999999999999999.9, "1E+15"},  // rounding to 15 digits carries into the exponent
        {0.1 + 0.2, "0.3"},            // 17 shortest digits, rounded to 15
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {123.456, "123.456"},
        {1e100, "1E+100"},
        {-1.7976931348623157e308, "-1.79769313486232E+308"},
        {5e-324, "4.94065645841247E-324"},
        {9007199254740993.0, "9.00719925474099E+15"},
    };
    for (const Case& c : cases) EXPECT_EQ(Stringify(c.value), c.text) << c.text;
    // JSON has no text for NaN or the infinities.
    for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) EXPECT_EQ(Stringify(bad), "null");
    EXPECT_EQ(Stringify(Value(0.1)), "0.1");
}

// The C library's %.15G is the same general format, correctly rounded: any
// bit pattern must give the same text through our faster path.
TEST(JsonSerializerTest, NumberFormatsAgreeWithTheCorrectlyRoundedGeneralFormat) {
    std::mt19937_64 random(7);
    char expected[64];
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t pattern = random();
        double d = std::bit_cast<double>(pattern);
        // At most 99999.999. Rounds where i % 5 is 0 keep the raw bit pattern.
        if (i % 5 == 1) d = static_cast<double>(pattern % 100000000) / 1000.0;  // short decimals
        // The shift leaves 53 bits, which a double holds exactly, so only the multiplication
        // rounds.
        if (i % 5 == 2) d = static_cast<double>(static_cast<std::int64_t>(pattern >> 11)) * 1e-3;
        if (i % 5 >= 3) {
            // Decimals as our parser computes them (often an ulp off the
            // nearest double), some with a sixteenth digit 5 right at a half.
            std::string text = std::to_string(pattern % 1000000) + "." + std::to_string(pattern % 1000000007);
            // The sum always has fifteen digits and no leading zero, which makes the appended 5
            // the sixteenth significant digit.
            if (i % 5 == 4) text = "0." + std::to_string(100000000000000 + pattern % 900000000000000) + "5";
            text += "e" + std::to_string(static_cast<int>(pattern % 41) - 20);
            d = Jsonf::JsonContext().Parse(text)->AsNumber();
        }
        // Raw patterns can be NaN or infinite; snprintf would print those as words where Stringify
        // gives null.
        if (!std::isfinite(d)) continue;
        std::snprintf(expected, sizeof expected, "%.15G", d);
        ASSERT_EQ(Stringify(d), expected) << std::hexfloat << d;
        float f = std::bit_cast<float>(static_cast<std::uint32_t>(pattern));
        if (!std::isfinite(f)) continue;
        // Widening a float to double is exact, so both sides format the same value.
        std::snprintf(expected, sizeof expected, "%.7G", static_cast<double>(f));
        ASSERT_EQ(Stringify(f), expected) << std::hexfloat << f;
    }
}

TEST(JsonSerializerTest, FloatsUseSevenDigitGeneralFormat) {
    struct Case {
        float value;
        const char* text;
    };
    // Seven digits move the switch to E down: 1234567 has exponent 6 and stays plain, 16777216 has
    // exponent 7 and is rounded to 1.677722E+07.
    const Case cases[] = {
        {0.1f, "0.1"},           {1.0f / 3, "0.3333333"}, {16777216.0f, "1.677722E+07"},   {1234567.0f, "1234567"},
        {98.76543f, "98.76543"}, {1e-5f, "1E-05"},        {3.4028235e38f, "3.402823E+38"},
    };
    for (const Case& c : cases) EXPECT_EQ(Stringify(c.value), c.text) << c.text;
    EXPECT_EQ(Stringify(std::numeric_limits<float>::quiet_NaN()), "null");
}

TEST(JsonSerializerTest, EscapingCopiesRunsAndEscapesOnlyControlQuoteBackslashAndDel) {
    struct Case {
        std::string text;
        const char* json;
    };
    const Case cases[] = {
        {"\x7F\x0B", R"("\u007F\u000B")"},
        {"/ \xC3\xA9", "\"/ \xC3\xA9\""},
        {"\b\t\n\f\r\"\\", R"("\b\t\n\f\r\"\\")"},
        {std::string("\0\x1F", 2), R"("\u0000\u001F")"},
        {"a fairly long run of text with \"one quote\" in the middle of it",
         R"("a fairly long run of text with \"one quote\" in the middle of it")"},
        {"", "\"\""},
    };
    for (const Case& c : cases) EXPECT_EQ(Stringify(c.text), c.json) << c.json;
    std::string builder = "x";
    // Escape appends to what the builder already holds and adds no quotes around the text.
    Jsonf::JsonHelper::Escape(builder, "\"q\"");
    EXPECT_EQ(builder, R"(x\"q\")");
}

TEST(JsonSerializerTest, RecordsWriteEveryMemberInOrder) {
    EXPECT_EQ(Stringify(Sample{}),
              R"({"count":-8,"accuracy":0.1,"ratio":0.5,"title":"a\"b","missing":null,"grade":"EXPERT",)"
              R"("hash":"/wAQ","names":[{"k":1,"v":"x"}],"flags":[true,false]})");
    EXPECT_EQ(Stringify(static_cast<Grade>(7)), R"("7")");
    EXPECT_EQ(Stringify(std::vector<std::uint8_t>{}), R"("")");
    EXPECT_EQ(Stringify(std::vector<std::uint8_t>{'a', 'b'}), R"("YWI=")");
    EXPECT_EQ(Stringify(std::map<std::string, int>{{"b\n", 1}, {"a", 2}}), R"({"a":2,"b\n":1})");
    EXPECT_EQ(Stringify(std::vector<std::optional<int>>{1, std::nullopt}), "[1,null]");
    EXPECT_EQ(Stringify('"'), R"("\"")");
    // Spelled as a subtraction because 9223372036854775808 alone does not fit a signed 64-bit
    // literal.
    EXPECT_EQ(Stringify(std::int64_t{-9223372036854775807 - 1}), "-9223372036854775808");
    EXPECT_EQ(Stringify(std::uint64_t{18446744073709551615u}), "18446744073709551615");
    Object tree{{"k", List{1.5, "s", nullptr, true, Object{}}}, {"q\"", List{}}};
    EXPECT_EQ(Stringify(tree), R"({"k":[1.5,"s",null,true,{}],"q\"":[]})");
    EXPECT_EQ(Stringify(Value(tree)), Stringify(tree));
}

TEST(JsonSerializerTest, SixteenNestedRecordsAreTheLimit) {
    EXPECT_NO_THROW(Stringify(*MakeChain(16)));
    try {
        Stringify(*MakeChain(17));
        FAIL() << "17 nested records were written";
    } catch (const JsonError& e) {
        EXPECT_STREQ(e.what(), "Serializer reaches max depth: 16");
    }
    // Lists and maps do not count towards the depth.
    std::vector<std::vector<std::vector<Chain>>> lists(1);
    lists[0].emplace_back();
    // Sixteen records, the most allowed, sit under three lists here; if lists counted, this would
    // throw.
    lists[0][0].push_back(std::move(*MakeChain(16)));
    EXPECT_NO_THROW(Stringify(lists));
}
