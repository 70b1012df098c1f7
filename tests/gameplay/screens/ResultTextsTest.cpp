/*
 * Checks the strings built from a finished play: a grade picked from a cutoff table, the formatted
 * lines of the result screen, and a single line of key=value pairs. Screen texts pass through one
 * global translator, so the test that installs its own takes it out again before it checks the
 * untranslated wording.
 */
#include "gameplay/screens/ResultLine.h"
#include "gameplay/screens/ResultTexts.h"
#include "gameplay/screens/ScreenText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Lumavell::Levels::Gameplay;

TEST(ResultTexts, GradesComeFromTheFirstCutoffReachedInTableOrder) {
    const GradeCutoff table[] = {{"S", 0.95f}, {"A", 0.9f}, {"F", 0}};
    EXPECT_EQ(GetGrade(0.9525f, table).grade, "S");
    // A cutoff is inclusive: exactly 0.95 is still an S, while 0.9499 falls through to the A row.
    EXPECT_EQ(GetGrade(0.95f, table).grade, "S");
    EXPECT_EQ(GetGrade(0.9499f, table).grade, "A");
    EXPECT_EQ(GetGrade(0, table).grade, "F");
    // NaN compares false with every cutoff, even 0, so the last row has to serve as the fallback.
    EXPECT_EQ(GetGrade(std::numeric_limits<float>::quiet_NaN(), table).grade, "F");
    EXPECT_EQ(GetGrade(1).grade, "SS");
    EXPECT_THROW(GetGrade(1, {}), std::invalid_argument);
}

TEST(ResultTexts, LinesShowAccuracyCountsAndADashWithoutOffsets) {
    PlayResult result;
    result.score = 12345;
    result.accuracy = 0.9525f;
    result.maxComboCount = 1200;
    result.perfectCount = 3;
    result.missCount = 1;
    result.offsetAverage = std::numeric_limits<float>::quiet_NaN();
    ResultTexts texts = MakeResultTexts(result, "S");
    EXPECT_EQ(texts.score, "12,345");
    EXPECT_EQ(texts.gradeLine, "<size=44><b>S</b></size>  95.25% accuracy  1,200 max combo");
    EXPECT_EQ(texts.counts, "Perfect 3     Great 0     Good 0    Bad 0    Miss 1");
    EXPECT_EQ(texts.statistics.find("NaN"), std::string::npos);
    EXPECT_NE(texts.statistics.find("ATE  -"), std::string::npos);

    result.offsetCount = 2;
    result.offsetAverage = -0.0125f;
    result.offsetStd = 0.02f;
    // Offsets are in seconds with three decimals, so -0.0125 shows as -0.013s.
    EXPECT_EQ(MakeResultTexts(result, "S").statistics, "Early 0     Late 0     ATE  -0.013s     STE 0.020s");
}

TEST(ResultTexts, TheHeadlessResultLineKeepsItsKeysAndPlainNumbers) {
    PlayResult result;
    result.score = 1234567;
    result.accuracy = 0.97834f;
    result.perfectCount = 120;
    result.greatCount = 3;
    result.badCount = 2;
    result.missCount = 1;
    result.maxComboCount = 98;
    // Unlike the screen texts, the numbers here have no thousands separators: 1234567, not
    // 1,234,567. Accuracy is cut to two decimals, 0.97834 giving 97.83%.
    EXPECT_EQ(ResultLine(result),
              "result score=1234567 grade=S perfect=120 great=3 good=0 bad=2 miss=1 maxCombo=98 accuracy=97.83%");
    PlayResult empty;  // a piece without blocks: accuracy 0
    EXPECT_EQ(ResultLine(empty),
              "result score=0 grade=F perfect=0 great=0 good=0 bad=0 miss=0 maxCombo=0 accuracy=0.00%");
}

// A translated format string takes the values; the grade and its markup are
// not handed to the translator.
TEST(ResultTexts, TranslatedFormatsTakeTheValues) {
    std::vector<std::string> asked;
    SetScreenTranslator([&](const std::string& text, const std::string&) {
        asked.push_back(text);
        if (text == "{0:F2}% accuracy") return std::string("Genauigkeit {0:F2} %");
        if (text == "{0:N0} max combo") return std::string("{0:N0} max. Kombo");
        return text;
    });
    PlayResult result;
    result.accuracy = 0.5f;
    result.maxComboCount = 1500;
    const ResultTexts texts = MakeResultTexts(result, "S");
    // The translator holds a reference to the local list, so it must be gone before the test ends.
    // The last check also relies on the English formats being back.
    SetScreenTranslator({});
    EXPECT_EQ(texts.gradeLine, "<size=44><b>S</b></size>  Genauigkeit 50.00 %  1,500 max. Kombo");
    EXPECT_EQ(std::count(asked.begin(), asked.end(), "S"), 0);
    EXPECT_EQ(MakeResultTexts(result, "S").gradeLine, "<size=44><b>S</b></size>  50.00% accuracy  1,500 max combo");
}
