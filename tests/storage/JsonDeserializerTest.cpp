/*
 * Checks how JSON text becomes C++ values, and in places how it is written back. Small
 * enumerations and records declared here through the JSONF macros stand beside built-in types,
 * maps and lists, and all conversions go through one shared JsonContext. Successful conversions
 * are compared by value, failed ones by their exact message, which ErrorOf extracts. The last test
 * looks up values by path in a parsed tree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "storage/JsonContext.h"
#include "storage/JsonHelper.h"

using Jsonf::JsonContext;
using Jsonf::JsonError;
using Jsonf::JsonHelper;
using Jsonf::List;
using Jsonf::Object;
using Jsonf::Value;

namespace {

// The values have a gap, so taking a number for a position in the list of names would be noticed.
enum class Preset { ONE_ONLY = 0, SCANNING_LINE = 6 };
JSONF_ENUM(Preset, ONE_ONLY, SCANNING_LINE)

enum Bits : std::uint8_t { A = 1, B = 2, C = 4 };
JSONF_ENUM(Bits, A, B, C)

struct Audio {
    int bufferSize = 256;
    JSONF_MEMBERS(Audio, bufferSize)
};

// Most defaults differ from zero or empty, so a test can tell a member left alone from one that
// was reset.
struct Settings {
    int fps = 60;
    float volume = 0.8f;
    std::string language = "en";
    bool vsync = true;
    Preset preset = Preset::SCANNING_LINE;
    Audio audio;
    std::vector<std::string> recent;
    // Null until the text holds an object for it, which then gets a record of its own.
    std::unique_ptr<Audio> override;
    JSONF_MEMBERS(Settings, fps, volume, language, vsync, preset, audio, recent, override)
};

struct Song {
    std::string title;
    std::int64_t plays = 0;
    JSONF_MEMBERS(Song, title, plays)
};

// When written, the members of Song come first and hash follows.
struct SongDetail : Song {
    std::vector<std::uint8_t> hash;
    JSONF_MEMBERS_WITH_BASE(SongDetail, Song, hash)
};

const JsonContext json;

// Returns the message of the failed conversion. The text for a success matches no expected
// message, so a conversion that should have failed shows up as such.
template <class T>
std::string ErrorOf(std::string_view text) {
    try {
        json.Parse<T>(text);
    } catch (const JsonError& e) {
        return e.Message();
    }
    return "(converted)";
}

}  // namespace

TEST(JsonDeserializerTest, PrimitivesConvertByThePlatformRules) {
    EXPECT_EQ(json.Parse<int>("2.5"), 2);  // ties to even
    EXPECT_EQ(json.Parse<int>("3.5"), 4);
    EXPECT_EQ(json.Parse<int>("-2.5"), -2);
    EXPECT_EQ(json.Parse<int>("2.4999"), 2);
    EXPECT_EQ(json.Parse<int>("true"), 1);
    // A number in a string may have spaces around it but must be a whole one; "1.5" is refused in
    // the next test, although a bare 2.5 is rounded.
    EXPECT_EQ(json.Parse<int>("\" -42 \""), -42);
    // Rounding comes before the range check: 255.4 becomes 255 and fits, and -0.4 below becomes 0,
    // which an unsigned type can hold.
    EXPECT_EQ(json.Parse<std::uint8_t>("255.4"), 255);
    EXPECT_EQ(json.Parse<std::uint32_t>("-0.4"), 0u);
    // The limits stand in quotes because a double is exact for whole numbers only up to
    // 9007199254740992. The largest value would round up out of range, so a string must be
    // converted without passing through a double.
    EXPECT_EQ(json.Parse<std::int64_t>("\"-9223372036854775808\""), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(json.Parse<std::int64_t>("\"9223372036854775807\""), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(json.Parse<std::int64_t>("-9007199254740992"), -9007199254740992);
    EXPECT_EQ(json.Parse<int>("null"), 0);
    EXPECT_TRUE(json.Parse<bool>("0.5"));
    EXPECT_FALSE(json.Parse<bool>("0"));
    EXPECT_TRUE(json.Parse<bool>("\" True \""));
    EXPECT_FALSE(json.Parse<bool>("\"false\""));
    EXPECT_EQ(json.Parse<double>("false"), 0.0);
    EXPECT_EQ(json.Parse<double>("\"1.5e3\""), 1500.0);
    // Too large for a float gives infinity without an error, unlike the integers, which refuse
    // what does not fit.
    EXPECT_EQ(json.Parse<float>("1e300"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(json.Parse<float>("0.1"), 0.1f);
    EXPECT_EQ(json.Parse<std::string>("1.5"), "1.5");
    // Strings made from numbers and booleans do not follow JSON's spelling: note the capital E
    // with its sign, and True below.
    EXPECT_EQ(json.Parse<std::string>("1e20"), "1E+20");
    EXPECT_EQ(json.Parse<std::string>("true"), "True");
    EXPECT_EQ(json.Parse<std::string>("null"), "");
    EXPECT_EQ(json.Parse<char>("\"x\""), 'x');
    EXPECT_EQ(json.Parse<std::optional<int>>("null"), std::nullopt);
    EXPECT_EQ(json.Parse<std::optional<int>>("7"), 7);
    EXPECT_EQ(json.Parse<std::vector<std::uint8_t>>("\"/wAQ\""), (std::vector<std::uint8_t>{0xFF, 0x00, 0x10}));
    // The space is skipped, which leaves four characters; the one padding sign means that they
    // hold two bytes, not three.
    EXPECT_EQ(json.Parse<std::vector<std::uint8_t>>("\"YW I=\""), (std::vector<std::uint8_t>{'a', 'b'}));
}

TEST(JsonDeserializerTest, ImpossibleConversionsFailWithTheReason) {
    struct Case {
        // Points to one instance of ErrorOf, so that a single table can hold cases for different
        // target types.
        std::string (*run)(std::string_view);
        const char* text;
        const char* message;
    };
    // The range is checked after rounding: 2147483647.5 is a tie and goes to the even 2147483648,
    // one above the largest int, and -2147483648.6 goes to -2147483649, one below the smallest. In
    // nested records each level puts its member's name in front, so the message reads from the
    // outside in.
    const Case cases[] = {
        {ErrorOf<int>, "2147483647.5", "The number 2147483647.5 is out of range for a 32-bit integer"},
        {ErrorOf<int>, "-2147483648.6", "The number -2147483648.6 is out of range for a 32-bit integer"},
        {ErrorOf<std::uint8_t>, "256", "The number 256 is out of range for an unsigned 8-bit integer"},
        {ErrorOf<int>, "1e400", "The number Infinity is out of range for a 32-bit integer"},
        {ErrorOf<int>, "\"1.5\"", "Cannot convert the string \"1.5\" to an integer"},
        {ErrorOf<int>, "[1]", "Expected an integer, found a JSON list"},
        {ErrorOf<bool>, "\"yes\"", "Cannot convert the string \"yes\" to a boolean"},
        {ErrorOf<double>, "{}", "Expected a number, found a JSON object"},
        {ErrorOf<std::string>, "[]", "Expected a string, found a JSON list"},
        {ErrorOf<std::vector<int>>, "{}", "Expected a list, found a JSON object"},
        {ErrorOf<std::vector<std::uint8_t>>, "\"abc\"", "Invalid Base64 text: its length is not a multiple of 4"},
        {ErrorOf<std::vector<std::uint8_t>>, "\"ab!=\"", "Invalid Base64 text: unexpected character !"},
        {ErrorOf<Preset>, "6", "Expected an enumeration name in a string, found a JSON number"},
        {ErrorOf<Preset>, "\"one_only\"", "Unknown enumeration name \"one_only\""},
        {ErrorOf<Settings>, "[]", "Expected an object, found a JSON list"},
        {ErrorOf<Settings>, R"({"audio":{"bufferSize":"big"}})",
         "In member audio: In member bufferSize: Cannot convert the string \"big\" to an integer"},
        {ErrorOf<std::map<int, std::string>>, R"({"1":"x"})",
         "Expected a list of {k, v} pairs for a map with non-string keys, found an object"},
        {ErrorOf<std::map<int, std::string>>, R"([{"k":1}])", "Expected members k and v in a map entry"},
        {ErrorOf<std::map<int, std::string>>, R"([{"k":1,"v":"a"},{"k":1,"v":"b"}])", "A map key appears twice"},
        {ErrorOf<std::array<int, 2>>, "[1]", "Expected a list of 2 elements, found 1"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.run(c.text), c.message) << c.text;
}

TEST(JsonDeserializerTest, EnumerationsReadNamesCombinationsAndQuotedNumbers) {
    EXPECT_EQ(json.Parse<Preset>("\"SCANNING_LINE\""), Preset::SCANNING_LINE);
    EXPECT_EQ(json.Parse<Preset>("\"6\""), Preset::SCANNING_LINE);
    // A number in quotes is accepted even if no name belongs to it; a bare number is refused, as
    // the table above shows.
    EXPECT_EQ(json.Parse<Preset>("\"-1\""), static_cast<Preset>(-1));
    // Names separated by commas are combined: 1 for A and 4 for C give 5.
    EXPECT_EQ(json.Parse<Bits>("\"A, C\""), static_cast<Bits>(5));
    // Null gives the enumerator with value zero, whatever default a record may set for such a
    // member.
    EXPECT_EQ(json.Parse<Preset>("null"), Preset::ONE_ONLY);
    EXPECT_EQ(json.Stringify(json.Parse<Preset>(json.Stringify(Preset::SCANNING_LINE))), "\"SCANNING_LINE\"");
}

TEST(JsonDeserializerTest, MapsReadObjectsAndKeyValueLists) {
    std::map<int, std::string> numbered{{1, "x"}, {-3, "y"}};
    std::string text = json.Stringify(numbered);
    // Keys of a JSON object are strings, so a map with other keys is written as a list of pairs.
    // The order is that of std::map, with -3 before 1.
    EXPECT_EQ(text, R"([{"k":-3,"v":"y"},{"k":1,"v":"x"}])");
    EXPECT_EQ(json.Parse<decltype(numbered)>(text), numbered);

    auto named = json.Parse<std::unordered_map<std::string, int>>(R"({"a":1,"b":2})");
    EXPECT_EQ(named.at("b"), 2);
    // A map with string keys accepts the list of pairs as well as an object.
    auto fromPairs = json.Parse<std::map<std::string, int>>(R"([{"k":"a","v":1}])");
    EXPECT_EQ(fromPairs.at("a"), 1);

    // The settings file: an ordered map of strings or nulls, order kept both ways.
    using Store = Jsonf::OrderedMap<std::optional<std::string>>;
    auto store = json.Parse<Store>(R"({"z":"{\"fps\":30}","a":null})");
    ASSERT_EQ(store.size(), 2u);
    EXPECT_EQ(store.At(0).first, "z");
    // The value is itself JSON text; reading removes one level of escaping and leaves the inner
    // text unparsed.
    EXPECT_EQ(*store.At(0).second, R"({"fps":30})");
    EXPECT_FALSE(store.At(1).second.has_value());
    store.Set("m", "1");
    // Setting an existing key changes its value in place, so z stays first; the new key m went to
    // the end. An empty optional is written as null.
    store.Set("z", std::nullopt);
    EXPECT_EQ(json.Stringify(store), R"({"z":null,"a":null,"m":"1"})");
}

TEST(JsonDeserializerTest, RecordsStartFromDefaultsAndFillKeepsWhatTheTextLacks) {
    // The unknown member is ignored, and the empty audio object yields a record with its own
    // defaults.
    Settings read = json.Parse<Settings>(R"({"fps":30,"unknown":[1,2],"audio":{},"override":{"bufferSize":64}})");
    EXPECT_EQ(read.fps, 30);
    EXPECT_EQ(read.language, "en");
    EXPECT_EQ(read.audio.bufferSize, 256);
    ASSERT_NE(read.override, nullptr);
    EXPECT_EQ(read.override->bufferSize, 64);

    Settings defaults;
    defaults.language = "de";
    defaults.audio.bufferSize = 1024;
    // Members that the text lacks keep what the object already held, so language stays "de" and
    // does not go back to "en".
    json.Fill(R"({"vsync":false,"preset":"ONE_ONLY","audio":{"other":1},"recent":["a","b"],"override":null})",
              defaults);
    EXPECT_FALSE(defaults.vsync);
    EXPECT_EQ(defaults.preset, Preset::ONE_ONLY);
    EXPECT_EQ(defaults.language, "de");
    EXPECT_EQ(defaults.audio.bufferSize, 256);  // a nested record is replaced, not filled
    EXPECT_EQ(defaults.recent, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(defaults.override, nullptr);

    // Fill needs an object to read from. Null, which gives a default value for an int or a string,
    // is an error here.
    EXPECT_THROW(json.Fill("null", defaults), JsonError);
    EXPECT_THROW(json.Fill("[]", defaults), JsonError);

    // A NaN float is written as null and reads back as zero.
    Settings odd;
    odd.volume = std::nanf("");
    Settings back = json.Parse<Settings>(json.Stringify(odd));
    // Not the default 0.8: the member is present in the text, and its null counts as a value.
    EXPECT_EQ(back.volume, 0.0f);

    Value tree = json.Parse(R"({"song":{"title":"T","plays":3,"hash":"AQI="}})");
    // Converts one part of a tree that is already parsed. The Base64 text AQI= holds the bytes 1
    // and 2.
    SongDetail detail = json.Parse<SongDetail>(*tree.Find("song"));
    EXPECT_EQ(detail.title, "T");
    EXPECT_EQ(detail.plays, 3);
    EXPECT_EQ(detail.hash, (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(json.Stringify(detail), R"({"title":"T","plays":3,"hash":"AQI="})");
}

// A path mixes member names and list positions, and the value found is converted by the same rules
// as parsed text, so the string "7" can be read as 7.0.
TEST(JsonDeserializerTest, PathLookups) {
    Value tree = json.Parse(R"({"user":{"name":"ann","ranks":[{"score":9.5},{"score":"7"}]},"ok":true})");
    EXPECT_EQ(JsonHelper::Get(tree, {"user", "name"}).AsString(), "ann");
    EXPECT_EQ(JsonHelper::Get<double>(tree, {"user", "ranks", 0, "score"}), 9.5);
    EXPECT_EQ(JsonHelper::Get<double>(tree, {"user", "ranks", 1, "score"}), 7.0);
    // The null step is passed over, so this reaches the same score as the line before, now read as
    // a string.
    EXPECT_EQ(JsonHelper::Get<std::string>(tree, {"user", "ranks", 1, nullptr, "score"}), "7");
    EXPECT_TRUE(JsonHelper::Get<bool>(tree, {"ok"}));
    EXPECT_EQ(JsonHelper::Get<List>(tree, {"user", "ranks"}).size(), 2u);
    // A path that leads nowhere yields null, which then converts to the empty value of the type:
    // an empty string here, 0.0 below.
    EXPECT_EQ(JsonHelper::Get<std::string>(tree, {"user", "missing"}), "");
    EXPECT_EQ(JsonHelper::Get<double>(tree, {"user", "ranks", 2, "score"}), 0.0);
    // A negative position counts as missing; it neither throws nor counts from the end.
    EXPECT_TRUE(JsonHelper::Get(tree, {"user", "ranks", -1}).IsNull());
    EXPECT_TRUE(JsonHelper::Get(tree, {"user", 0}).IsNull());  // an index into an object
    EXPECT_TRUE(JsonHelper::Get(tree, {"ok", "x"}).IsNull());
    // Equal addresses show that the result refers into the tree and is no copy, so it must not be
    // used after the tree is gone.
    EXPECT_EQ(&JsonHelper::Get(tree, {}), &tree);
    // Missing values become defaults, but a value that is there and has the wrong kind, here an
    // object, still throws.
    EXPECT_THROW(JsonHelper::Get<double>(tree, {"user"}), JsonError);
}
