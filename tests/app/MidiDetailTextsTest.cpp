// What the detail page writes for the service's answers: the grade scale at
// its edges, ranking and comment entries (escaped, odd dates and numbers
// kept harmless) and the web page of an arrangement.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/songselect/MidiDetailTexts.h"

using namespace Lumavell::Levels::SongSelect;
namespace Api = Lumavell::Storage::Protos::Api;

TEST(MidiDetailTexts, GradeScaleAtItsEdges) {
    // Most rows sit in pairs around a boundary: 0.9999 still earns SSS while 0.99989 drops to SS,
    // so a lower bound belongs to the better grade. Negative values and NaN have to end at F.
    const struct {
        double accuracy;
        const char* grade;
    } cases[] = {
        {1, "\xCE\xA9"}, {0.99995, "SSS"}, {0.9999, "SSS"}, {0.99989, "SS"},     {0.99, "S"},
        {0.92, "A"},     {0.9199, "A-"},   {0.80, "B-"},    {0.72, "C"},         {0.60, "D-"},
        {0.5999, "F"},   {0, "F"},         {-1, "F"},       {std::nan(""), "F"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetGrade(c.accuracy), c.grade) << c.accuracy;
}

TEST(MidiDetailTexts, RankingEntryShowsTheRecordWithItsMarkupEscaped) {
    Api::MidiRecordProto r;
    r.userName = "<size=999>ann";
    r.grade = "A+";
    r.score = 12345;
    r.combo = 67;
    r.accuracy = 0.98765;
    r.performance = 12.345;
    r.perfectCount = 1000;
    r.missCount = 2;
    const RankScroll::ItemDef def = RankItem(r);
    EXPECT_EQ(def.name, "&lt;size=999&gt;ann");
    // Counts run from perfect to miss. The three that were never set show as 0 rather than being
    // left out, and 1000 gets a thousands separator.
    EXPECT_EQ(def.info,
              "<color=#B070FF>1,000</color> <color=#FF7842>0</color> <color=#3FF490>0</color> "
              "<color=#69B6FF>0</color> <color=#FF1A37>2</color>");
    // Accuracy is stored as a fraction, so 0.98765 becomes 98.765 and is rounded to 98.77%.
    EXPECT_EQ(def.infoRight,
              std::string(Glyphs::SUN) + " 12,345  " + Glyphs::LINK + " 67x  " + Glyphs::CROSSHAIRS + " 98.77%");
    EXPECT_EQ(def.score, "12.35 pp");
    EXPECT_EQ(def.rank, "");  // the list numbers it
    EXPECT_EQ(def.alpha, 1);
    r.withdrew = true;
    EXPECT_EQ(RankItem(r).alpha, 0.5f);
    // A performance that is not finite must still give a readable figure.
    r.performance = std::numeric_limits<double>::infinity();
    EXPECT_EQ(RankItem(r).score, "0.00 pp");
}

TEST(MidiDetailTexts, CommentEntryKeepsAnOddDateAsWrittenAndShowsTheWritersGrade) {
    Api::MidiCommentProto c;
    c.userName = "bob";
    c.text = "<size=999>huge</size>";
    c.date = "2024-02-29T10:00:00Z";
    c.data.trialGrade = "S";
    RankScroll::ItemDef def = CommentItem(c);
    EXPECT_EQ(def.info, "&lt;size=999&gt;huge&lt;/size&gt;");
    // A date that parses is written out in full with its weekday; the time of day is dropped.
    EXPECT_EQ(def.score, "Thursday, 29 February 2024");
    EXPECT_EQ(def.rank, "S");
    c.date = "yesterday";
    c.data.trialGrade.clear();
    def = CommentItem(c);
    EXPECT_EQ(def.score, "yesterday");
    EXPECT_EQ(def.rank, "");
}

TEST(MidiDetailTexts, WebPageIsOnTheServicesHostOverHttps) {
    EXPECT_EQ(MidiWebPage("wss://play.example.org/websocket", "abc123"), "https://play.example.org/midis/abc123");
    // The port is kept and the socket's path replaced. Escaping the slashes as %2F keeps the whole
    // id in one path segment, and the space becomes %20.
    EXPECT_EQ(MidiWebPage("wss://localhost:8443/websocket", "a b/../c"), "https://localhost:8443/midis/a%20b%2F..%2Fc");
    EXPECT_EQ(MidiWebPage("wss://[::1]:9000/ws", "x"), "https://[::1]:9000/midis/x");
    // An address that is no socket address yields no page at all.
    EXPECT_EQ(MidiWebPage("file:///etc/passwd", "x"), std::nullopt);
    EXPECT_EQ(MidiWebPage("", "x"), std::nullopt);
}
