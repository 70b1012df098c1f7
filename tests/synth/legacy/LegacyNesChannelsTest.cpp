/*
 * Steps the NES sequences and channels frame by frame and reads their public state, then renders
 * samples where the wave itself matters. A ModSequence is parsed from text before NoteOn and moves
 * on by one value per AdvanceFrame; the pulse channel takes its arpeggio, duty and volume from
 * sequences given as text in the same way.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "synth/legacy/nes/NesChannels.h"

using namespace Dozud::Synth::FamiTracker;

TEST(LegacyNesSequences, VolumeLoopsBetweenLoopAndReleaseThenRunsOut) {
    ModSequence seq;
    seq.Parse("15 12 | 8 / 4 0");
    seq.NoteOn();
    std::vector<int> values;
    for (int i = 0; i < 8; ++i) {
        seq.AdvanceFrame();
        values.push_back(seq.Value);
    }
    EXPECT_EQ(values, (std::vector<int>{15, 12, 8, 4, 8, 4, 8, 4}));
    // The loop had just put out 4 and gone back to 8; the release does not jump, it plays on from
    // there through 4 to 0.
    seq.NoteOff();
    values.clear();
    while (seq.AdvanceFrame()) values.push_back(seq.Value);
    EXPECT_EQ(values, (std::vector<int>{8, 4, 0}));
    EXPECT_FALSE(seq.IsActive());

    ModSequence hold;
    hold.Parse("3 2 1");  // no loop: the last value holds while the key is down
    hold.NoteOn();
    for (int i = 0; i < 6; ++i) hold.AdvanceFrame();
    EXPECT_EQ(hold.Value, 1);
    EXPECT_TRUE(hold.IsActive());
}

TEST(LegacyNesChannels, ArpeggioVelocityAndPeriod) {
    EXPECT_EQ(FamiBase::Note2PitcTable[69], 253);
    NesPulse pulse;
    // The two hex digits are added to the key in turn, 4 and then 7, with the plain key between
    // rounds: 60, 64, 67.
    pulse.ArpeggioEffect.Parse("0 71");  // 0x47
    pulse.Init(44100);
    pulse.NoteOn(60, 127);
    EXPECT_EQ(pulse.volume, 15);
    std::vector<int> notes = {pulse.currentNote};
    for (int i = 0; i < 5; ++i) {
        pulse.AdvanceFrame();
        notes.push_back(pulse.currentNote);
    }
    EXPECT_EQ(notes, (std::vector<int>{60, 64, 67, 60, 64, 67}));

    NesPulse quiet;
    quiet.Init(44100);
    // Velocity 127 becomes volume 15, but 7 is less than one step of that scale, so the note is
    // over before it sounds.
    quiet.NoteOn(60, 7);
    EXPECT_TRUE(quiet.muted);
    EXPECT_TRUE(quiet.IsFinished());
}

TEST(LegacyNesChannels, HalfDutyPatternAndBufferSizeDoesNotChangeTheSound) {
    auto make = [] {
        NesPulse p;
        p.DutyMod.Parse("2");
        p.VolumeMod.Parse("15 | 15 / 10 5 0");
        p.Init(44100);
        p.NoteOn(57, 127);
        return p;
    };
    NesPulse a = make();
    a.AdvanceFrame();
    EXPECT_EQ(a.currentDuty, 16);
    // Eight table steps per period: the wave follows 0,1,1,1,1,0,0,0.
    std::vector<int> pattern;
    for (int i = 0; i < 8; ++i) pattern.push_back(NesPulse::WaveTable[static_cast<std::size_t>(a.currentDuty + i)]);
    EXPECT_EQ(pattern, (std::vector<int>{0, 1, 1, 1, 1, 0, 0, 0}));

    NesPulse big = make(), small = make();
    std::vector<float> one(4410), parts(4410);
    big.Process(one);
    // 4410 is 90 * 49, so the last block is full and subspan stays in range.
    for (std::size_t at = 0; at < parts.size(); at += 49) small.Process(std::span<float>(parts).subspan(at, 49));
    EXPECT_EQ(one, parts);
}

TEST(LegacyNesChannels, NoiseRegisterPeriods) {
    for (auto [duty, period] : {std::pair{0, 32767}, std::pair{16, 93}}) {
        NesNoise noise;
        noise.Init(44100);
        noise.NoteOn(60, 127);
        noise.currentDuty = duty * 8;
        noise.step = 2;  // every sample steps the register
        noise.muted = false;
        std::uint32_t start = 0;
        int steps = 0;
        std::set<std::uint32_t> seen;
        for (int i = 0; i < 40000; ++i) {
            noise.Render();
            // The count runs from the state after 200 renders until that state comes back. If it
            // never did, steps would end at 39799, which is neither period.
            if (i == 200) start = noise.shiftReg;
            if (i > 200) {
                ++steps;
                if (noise.shiftReg == start) break;
            }
        }
        EXPECT_EQ(steps, period) << duty;
    }
}
