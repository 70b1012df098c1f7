/*
 * Formats a play's result into four display strings, translating each worded format before its
 * values go in, so the translator sees the same text whatever the numbers are.
 */
#include "gameplay/screens/ResultTexts.h"

#include "gameplay/screens/ScreenText.h"
#include "toolkit/Format.h"

namespace Lumavell::Levels::Gameplay {

ResultTexts MakeResultTexts(const PlayResult& result, std::string_view grade) {
    ResultTexts texts;
    // N0 groups the digits and drops decimals: 12345 becomes 12,345.
    texts.score = Systemf::Format("{0:N0}", result.score);
    texts.gradeLine = Systemf::Format("<size=44><b>{0}</b></size>  ", grade) +
                      Systemf::Format(ScreenText("{0:F2}% accuracy"), result.accuracy * 100) + "  " +
                      Systemf::Format(ScreenText("{0:N0} max combo"), result.maxComboCount);
    texts.counts = Systemf::Format(
        ScreenText("Perfect {0:N0}     Great {1:N0}     Good {2:N0}    Bad {3:N0}    Miss {4:N0}"), result.perfectCount,
        result.greatCount, result.goodCount, result.badCount, result.missCount);
    // The average and spread mean nothing without offsets, so that case has its own format, which
    // takes only the two counts.
    if (result.offsetCount > 0) {
        texts.statistics = Systemf::Format(ScreenText("Early {0:N0}     Late {1:N0}     ATE  {2:F3}s     STE {3:F3}s"),
                                           result.earlyCount, result.lateCount, result.offsetAverage, result.offsetStd);
    } else {
        texts.statistics = Systemf::Format(ScreenText("Early {0:N0}     Late {1:N0}     ATE  -     STE -"),
                                           result.earlyCount, result.lateCount);
    }
    return texts;
}

}  // namespace Lumavell::Levels::Gameplay
