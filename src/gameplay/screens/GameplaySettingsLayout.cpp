/*
 * Holds the fixed table of setting rows and the list of easings for the settings page, with the
 * lookups on them. The rows are constant data handed out as a view. The easings are built on first
 * use, and EasingChoiceIndex searches that same list to turn a stored value into a position in it.
 * Nothing here changes after it is built, so the calls can come in any order.
 */
#include "gameplay/screens/GameplaySettingsLayout.h"

#include <array>

namespace Lumavell::Levels::Gameplay {

namespace {

using G = SettingGroup;
using C = SettingControl;

// Lengths are canvas units: pixels of a screen 1080 high.
constexpr std::array ROWS{
    SettingRow{"playbackSpeed", "Playback speed", "\xC3\x97", G::Timing, C::Number},
    SettingRow{"cacheTime", "Blocks appear ahead by", "beats", G::Timing, C::Number},
    SettingRow{"cacheEasingType", "Approach curve", "", G::Timing, C::Easing},
    SettingRow{"graceTime", "Blocks stay after their note", "beats", G::Timing, C::Number},
    SettingRow{"graceEasingType", "Fall curve below the line", "", G::Timing, C::Easing},
    SettingRow{"audioLatencyOffset", "Audio latency (measured)", "s", G::Timing, C::Number},
    SettingRow{"judgeTimeOffset", "Judging offset", "s", G::Timing, C::Number},
    SettingRow{"perfectTime", "Perfect within", "s", G::Timing, C::Number},
    SettingRow{"greatTime", "Great within", "s", G::Timing, C::Number},
    SettingRow{"goodTime", "Good within", "s", G::Timing, C::Number},
    SettingRow{"badTime", "Bad within (touchable)", "s", G::Timing, C::Number},

    SettingRow{"laneCount", "Lanes", "lanes", G::Blocks, C::Number},
    SettingRow{"maxSimultaneousBlocks", "Blocks at once (fingers)", "", G::Blocks, C::Number},
    SettingRow{"minTapInterval", "Quick taps become instant under", "s", G::Blocks, C::Number},
    SettingRow{"minCooldownTime", "A finger rests after", "s", G::Blocks, C::Number},
    SettingRow{"maxTouchMoveSpeed", "Fastest finger move", "px/s", G::Blocks, C::Number},
    SettingRow{"maxBlockCoalesceTime", "Notes this close share a batch", "s", G::Blocks, C::Number},
    SettingRow{"instantBlockMaxTime", "Instant blocks: notes up to", "s", G::Blocks, C::Number},
    SettingRow{"shortBlockMaxTime", "Short blocks: notes up to", "s", G::Blocks, C::Number},
    SettingRow{"blockSize", "Block width", "px", G::Blocks, C::Number},
    SettingRow{"blockJudgingWidth", "Touch zone width", "px", G::Blocks, C::Number},
    SettingRow{"judgeLinePosition", "Judge line height", "px", G::Blocks, C::Number},
    SettingRow{"judgeLineThickness", "Judge line thickness", "px", G::Blocks, C::Number},
    SettingRow{"generateShortConnect", "Link the blocks of a batch", "", G::Blocks, C::Toggle},
    SettingRow{"generateInstantConnect", "Link a finger's instant blocks", "", G::Blocks, C::Toggle},
    SettingRow{"instantConnectMaxTime", "... when closer than", "s", G::Blocks, C::Number},
    SettingRow{"useCustomBlockSkin", "Use my own skin folder", "", G::Blocks, C::Toggle},
    SettingRow{"blockSkinPreset", "Skin", "", G::Blocks, C::Text},
    SettingRow{"customBlockSkinFilterMode", "Skin image filtering", "", G::Blocks, C::Choice},

    SettingRow{"useRandomColor", "Random colours each play", "", G::Colours, C::Toggle},
    SettingRow{"useOneColor", "One random colour for instant and short", "", G::Colours, C::Toggle},
    SettingRow{"instantBlockColor", "Instant blocks", "", G::Colours, C::Colour},
    SettingRow{"shortBlockColor", "Short blocks", "", G::Colours, C::Colour},
    SettingRow{"longBlockColor", "Long blocks", "", G::Colours, C::Colour},

    SettingRow{"keyboardMode", "Play with the keyboard", "", G::Keyboard, C::Toggle},
    SettingRow{"keyboardModeKeys", "Keys, left to right", "", G::Keyboard, C::Text},

    SettingRow{"performingMode", "My tracks sound only when hit", "", G::Effects, C::Toggle},
    SettingRow{"perfectSparkPreset", "Perfect sparks", "", G::Effects, C::Text},
    SettingRow{"perfectSparkScaling", "Perfect spark size", "\xC3\x97", G::Effects, C::Number},
    SettingRow{"greatSparkPreset", "Great sparks", "", G::Effects, C::Text},
    SettingRow{"greatSparkScaling", "Great spark size", "\xC3\x97", G::Effects, C::Number},
    SettingRow{"goodSparkPreset", "Good sparks", "", G::Effects, C::Text},
    SettingRow{"goodSparkScaling", "Good spark size", "\xC3\x97", G::Effects, C::Number},
    SettingRow{"badSparkPreset", "Bad sparks", "", G::Effects, C::Text},
    SettingRow{"badSparkScaling", "Bad spark size", "\xC3\x97", G::Effects, C::Number},
};

}  // namespace

// The view points at static data, so it stays valid for the whole run. The array takes its length
// from its entries, so a new row needs no count changed, but its place in the table is its place
// on the page.
std::span<const SettingRow> SettingRows() { return ROWS; }

// The switch has no default, so a compiler can warn when a new group lacks a title; a value
// outside the enum gets an empty one.
std::string_view GroupTitle(SettingGroup group) {
    switch (group) {
        case G::Timing: return "Timing";
        case G::Blocks: return "Blocks";
        case G::Colours: return "Colours";
        case G::Keyboard: return "Keyboard";
        case G::Effects: return "Effects";
    }
    return "";
}

// Compares whole names, case included. The names are spelled here a second time, so renaming one
// in the table means renaming it here as well.
bool IsPresetField(std::string_view p) {
    return p == "maxSimultaneousBlocks" || p == "minTapInterval" || p == "minCooldownTime" ||
           p == "maxTouchMoveSpeed" || p == "maxBlockCoalesceTime";
}

const std::vector<EasingChoice>& EasingChoices() {
    // Built by the first call and kept, so the returned reference stays valid and later calls cost
    // nothing.
    static const std::vector<EasingChoice> choices = [] {
        static const char* const families[] = {"Quad", "Cubic", "Quart", "Quint",   "Sine",
                                               "Expo", "Circ",  "Back",  "Elastic", "Bounce"};
        static const char* const phases[] = {"In", "Out", "InOut"};
        // These two stand alone, without phases, and take families 0 and 1 (0 / 4 and 4 / 4),
        // which is why the loop below adds 2 to its index.
        std::vector<EasingChoice> list{{"None", 0}, {"Linear", 4}};
        // Each family owns four values, of which the phases use the last three. Quad In is (0 + 2)
        // * 4 + 0 + 1 = 9, Quad Out 10, and the last, Bounce InOut, (9 + 2) * 4 + 2 + 1 = 47. The
        // bounds 10 and 3 must match the two arrays.
        for (int f = 0; f < 10; ++f)
            for (int p = 0; p < 3; ++p)
                list.push_back({std::string(families[f]) + " " + phases[p], (f + 2) * 4 + p + 1});
        return list;
    }();
    return choices;
}

// Always returns a usable index, in up to two passes: first the exact value, then the family.
int EasingChoiceIndex(std::int32_t value) {
    const std::vector<EasingChoice>& choices = EasingChoices();
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == value) return static_cast<int>(i);
    // Whole division drops the phase: 8 is not in the list, but 8 / 4 = 2 is Quad's family, so it
    // gives index 2, Quad In. Likewise 5 falls back to Linear at index 1.
    const std::int32_t family = value / 4;
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value / 4 == family) return static_cast<int>(i);
    // No such family, as for 48 (48 / 4 = 12): None, the first entry, is chosen.
    return 0;
}

}  // namespace Lumavell::Levels::Gameplay
