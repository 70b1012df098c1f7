/*
 * These tests turn a finished play into the record that gets uploaded, or into nothing. A result
 * made by hand and a tiny MIDI file go into TrialOfPlay, and the optional that comes back is
 * checked field by field. The flag on the result and the pointer to the file decide whether there
 * is a trial at all.
 */
#include "app/TrialOfPlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "storage/MiscHelper.h"

using Lumavell::Levels::TrialOfPlay;
using Lumavell::Levels::Gameplay::PlayResult;

namespace {

// A format-0 file with one empty track.
Dozud::V3::MidiFile SmallFile() {
    // The header chunk holds 6 bytes: format 0, one track and 0x01E0 = 480 ticks per quarter note.
    // The track chunk holds 4: a zero delta time and the end-of-track event FF 2F 00.
    return Dozud::V3::MidiFile(std::vector<std::uint8_t>{'M',  'T', 'h', 'd', 0,   0, 0, 6, 0, 0,    0,    1,    0x01,
                                                         0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00});
}

// Every count differs from the others, so two swapped fields would show in the test.
PlayResult Uploadable() {
    PlayResult result;
    result.shouldUploadTrial = true;
    result.perfectCount = 120;
    result.greatCount = 3;
    result.goodCount = 2;
    result.badCount = 1;
    result.missCount = 4;
    result.score = 12345;
    result.accuracy = 0.9783f;
    result.maxComboCount = 98;
    result.time = 83.4567f;
    return result;
}

}  // namespace

TEST(TrialOfPlay, CarriesThePlaysFiguresTheFilesHashAndTruncatedMilliseconds) {
    const Dozud::V3::MidiFile file = SmallFile();
    PlayResult result = Uploadable();
    result.withdrew = true;  // restarts and stops upload too
    const auto trial = TrialOfPlay(result, &file);
    ASSERT_TRUE(trial);
    EXPECT_TRUE(trial->withdrew);
    EXPECT_EQ(trial->hash, Lumavell::Net::MiscHelper::GetHexEncodedMd5Hash(std::span<const std::uint8_t>(file.bytes)));
    // 83.4567 s is 83456.7 ms; rounding would give 83457.
    EXPECT_EQ(trial->duration, 83456);
    EXPECT_EQ(trial->combo, 98);
    EXPECT_EQ(trial->score, 12345);
    EXPECT_FLOAT_EQ(trial->accuracy, 0.9783f);
    EXPECT_EQ(
        (std::vector<int>{trial->perfectCount, trial->greatCount, trial->goodCount, trial->badCount, trial->missCount}),
        (std::vector<int>{120, 3, 2, 1, 4}));
    EXPECT_EQ(trial->version, 3);

    // Times no clock should give stay inside the member's range.
    struct Time {
        float seconds;
        int ms;
    };
    // 0.9 ms truncates to 0, negative and NaN times become 0, and 1e12 s, which is 1e15 ms, is
    // held at the 32-bit maximum.
    for (const Time& t : {Time{0.0009f, 0}, Time{-1, 0}, Time{std::numeric_limits<float>::quiet_NaN(), 0},
                          Time{1e12f, std::numeric_limits<std::int32_t>::max()}}) {
        result.time = t.seconds;
        EXPECT_EQ(TrialOfPlay(result, &file)->duration, t.ms) << t.seconds;
    }
}

TEST(TrialOfPlay, NothingForTheTestPieceOrAPlayScoringKeepsOnTheDevice) {
    const Dozud::V3::MidiFile file = SmallFile();
    EXPECT_FALSE(TrialOfPlay(Uploadable(), nullptr));
    PlayResult kept = Uploadable();
    kept.shouldUploadTrial = false;
    EXPECT_FALSE(TrialOfPlay(kept, &file));
}
