/*
 * Checks the DX7 code from its parts upward: the algorithm tables, one envelope, whole voices,
 * then the reader of packed 32-patch banks. Voices are set up by writing their public fields, then
 * Init, then NoteOn, and are judged by their output: zero crossings, sample by sample comparison
 * or the peak. SynthConfig::Init comes before any voice is made. The bank is built in memory from
 * fixed-seed noise, so a run reads the same bytes as the last.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "synth/legacy/dx7/Dx7Voice.h"
#include "synth/legacy/dx7/SysexFile.h"
#include "synth/legacy/voice/SynthConfig.h"

using namespace Dozud::Synth::Dx7;
namespace Dx7File = Dozud::File::Dx7;

namespace {
constexpr double kRate = 44100;

// Counts steps from below zero to zero or above, so a run of exact zeros counts once. Over one
// second of a plain tone the count is its frequency, give or take one for where the phase starts.
int ZeroCrossingsUp(const std::vector<double>& s) {
    int n = 0;
    for (std::size_t i = 1; i < s.size(); ++i) n += (s[i - 1] < 0 && s[i] >= 0) ? 1 : 0;
    return n;
}
}  // namespace

TEST(LegacyDx7Algorithms, RoutingsParseCarriersModulatorsAndFeedback) {
    const auto& a31 = Dx7Voice::Algorithms[31];
    EXPECT_EQ(a31.OutputMix, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(a31.Feedbacks, (std::vector<int>{5}));
    const auto& a0 = Dx7Voice::Algorithms[0];
    // Row i lists the operators that modulate operator i: here operator 1 feeds operator 0 and
    // nothing feeds operator 1.
    EXPECT_EQ(a0.ModulationMatrix[0], (std::vector<int>{1}));
    EXPECT_EQ(a0.ModulationMatrix[1], (std::vector<int>{}));
    EXPECT_EQ(a0.Feedbacks, (std::vector<int>{5}));
    EXPECT_EQ(Dx7Voice::Algorithms[3].ModulationMatrix[5], (std::vector<int>{3}));  // a lower index modulates
}

TEST(LegacyDx7Envelope, RisesHoldsUntilKeyOffThenFallsAndFinishes) {
    Dx7Envelope env;
    env.Init(kRate);
    env.NoteOn(60, 100);
    double g = 0;
    for (int i = 0; i < 5000; ++i) g = env.Step();
    EXPECT_NEAR(g, Dx7Envelope::ScaledLevel2Gain[3840], 1e-6);
    EXPECT_EQ(env.state, 3);
    for (int i = 0; i < 5000; ++i) g = env.Step();
    EXPECT_EQ(env.state, 3);  // held while the key is down
    EXPECT_FALSE(env.IsFinished());
    env.NoteOff(60, 0);
    int samples = 0;
    // The cap ends the loop if the envelope never finishes; the check below then fails instead of
    // the test hanging.
    while (!env.IsFinished() && samples < 1000000) {
        g = env.Step();
        ++samples;
    }
    EXPECT_TRUE(env.IsFinished());
    EXPECT_LT(g, 1e-3);
    EXPECT_LT(samples, 44100);  // rate 99 falls within a second
}

TEST(LegacyDx7Voice, SingleCarrierPlaysTheKeyAndAFixedOperatorIgnoresIt) {
    Dozud::Synth::SynthConfig::Init(kRate, 256);
    for (bool fixed : {false, true}) {
        Dx7Voice voice;
        voice.Algorithm = 31;
        // Algorithm 31 has all six operators as carriers, so switching off 1 to 5 leaves operator
        // 0 as the only sound.
        for (int i = 1; i < 6; ++i) voice.Operators[static_cast<std::size_t>(i)]->Enabled = false;
        if (fixed) voice.Operators[0]->FixedFrequency = 1000;
        voice.Init(kRate);
        voice.NoteOn(69, 99);
        std::vector<double> out;
        bool flag = false;
        for (int i = 0; i < 44100; ++i) out.push_back(voice.Render(flag = !flag));
        EXPECT_NEAR(ZeroCrossingsUp(out), fixed ? 1000 : 440, 2) << fixed;
    }
}

TEST(LegacyDx7Voice, AllSixCarriersShareTheLevelAndBothProtocolsAgree) {
    Dozud::Synth::SynthConfig::Init(kRate, 64);
    auto make = [] {
        Dx7Voice v;
        v.Algorithm = 3;  // operator 5 is modulated by operator 3, a lower index
        v.FeedbackRatio = 0.5;
        for (auto& op : v.Operators) op->FrequencyRatio = 2;
        v.Init(kRate);
        v.NoteOn(60, 100);
        return v;
    };
    Dx7Voice byBuffer = make(), bySample = make();
    // 64 stereo frames, the size given to SynthConfig::Init; the left samples sit at the even
    // indexes.
    std::vector<float> buffer(128, 0.0f);
    byBuffer.Process(buffer);
    bool flag = true;  // the buffer path starts on the flag opposite to the voice's initial one
    for (int k = 0; k < 64; ++k) {
        EXPECT_NEAR(buffer[2 * k], bySample.Render(flag), 1e-6) << k;
        flag = !flag;
    }

    Dx7Voice all;
    all.Algorithm = 31;
    all.Init(kRate);
    all.NoteOn(60, 99);
    bool f = false;
    double peak = 0;
    for (int i = 0; i < 4410; ++i) peak = std::max(peak, std::abs(all.Render(f = !f)));
    // Six carriers each at 0.125 / 6 of their output (the envelope's top is a
    // little above 1) and the voice's half gain.
    EXPECT_LE(peak, 0.125 * 0.5 * Dx7Envelope::ScaledLevel2Gain[3840] + 1e-6);
    // Without a lower bound a silent voice would pass the check above.
    EXPECT_GT(peak, 0.03);
}

TEST(LegacyDx7Sysex, PackedBankReadsReversedOperatorsAndClampsGarbage) {
    std::vector<std::uint8_t> dump = {0xF0, 0x43, 0x00, 0x09, 0x20, 0x00};
    std::mt19937 random(7);
    // Each patch takes 128 bytes: 6 operators of 17 make 102, then 8, 1, 1, 5 and 1 make 118, and
    // the name adds 10. Thirty-two of them give the 0x20 * 128 expected below.
    for (int p = 0; p < 32; ++p) {
        for (int op = 0; op < 6; ++op) {
            for (int b = 0; b < 17; ++b) dump.push_back(static_cast<std::uint8_t>(random()));
        }
        for (int b = 0; b < 8; ++b) dump.push_back(static_cast<std::uint8_t>(random()));
        dump.push_back(p == 0 ? 31 : 0xFF);                // algorithm
        dump.push_back(p == 0 ? 7 : 0);                    // feedback
        for (int b = 0; b < 5; ++b) dump.push_back(0xFF);  // LFO speed, delay, depths, packed byte
        dump.push_back(0x7F);                              // transpose
        for (char c : std::string("  Bell 1  ")) dump.push_back(static_cast<std::uint8_t>(c));
    }
    dump[6] = 42;  // first operator byte of patch 0: rate 1 of operators[5]
    dump.push_back(0);
    dump.push_back(0xF7);
    Dozud::IO::ByteStream s(dump);
    Dx7File::SysexFile bank(s);
    EXPECT_EQ(bank.ByteCount, 0x20 * 128);
    const auto& p0 = bank.Patches[0];
    EXPECT_EQ(p0.name, "Bell 1");
    EXPECT_EQ(p0.algorithm, 31);
    EXPECT_DOUBLE_EQ(p0.feedbackRatio, 1.0);
    // Feedback 7 gives 1 and feedback 0 gives 1/128, which fits 2^(feedback - 7).
    EXPECT_DOUBLE_EQ(bank.Patches[1].feedbackRatio, 1.0 / 128);
    EXPECT_EQ(p0.operators[5].rates[0], 42);
    // Transpose was written as 127 and comes out held to 48.
    EXPECT_EQ(p0.ToString(), "[Dx7Patch: algorithm=31, transpose=48, name=Bell 1]");
    for (const auto& patch : bank.Patches) {
        EXPECT_LE(patch.algorithm, 31);
        EXPECT_LE(patch.lfoWaveform, 5);
        for (const auto& op : patch.operators) {
            EXPECT_LE(op.volume, 99);
            EXPECT_LE(op.detune, 14);
            for (int r : op.rates) EXPECT_LE(r, 99);
            EXPECT_TRUE(std::isfinite(op.outputLevel));
        }
    }
    // 1000 bytes hold the 6-byte header and seven patches, 902 bytes, and stop 98 bytes into the
    // eighth, so the reader has to throw in the middle of a patch.
    std::vector<std::uint8_t> cut(dump.begin(), dump.begin() + 1000);
    Dozud::IO::ByteStream short_(cut);
    EXPECT_THROW(Dx7File::SysexFile{short_}, std::out_of_range);
}
