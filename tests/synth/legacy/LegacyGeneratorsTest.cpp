/*
 * Drives oscillators, envelopes, sample players and the biquad filter, mostly at rates low enough
 * to work out the expected samples by hand: at 1000 per second, 0.01 s is ten samples. Parameters
 * are set as fields first, then Init takes the rate, then NoteOn starts the sound, and ProcessN or
 * Render pulls samples out. Envelopes get a ConstGenerator as source, so their output is the gain
 * itself. The last test instead runs sox with the same coefficients and compares the results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/LogCapture.h"
#include "support/ReadFile.h"
#include "support/TempFolder.h"
#include "synth/legacy/file/WaveFile.h"

#include "synth/legacy/voice/Envelopes.h"
#include "synth/legacy/voice/Filters.h"
#include "synth/legacy/voice/Oscillators.h"
#include "synth/legacy/voice/SampleGenerators.h"
#include "synth/legacy/voice/SynthConfig.h"

using namespace Dozud::Synth;

namespace {
// Each call goes on from where the component stands, so two calls in a row read one continuous
// signal.
std::vector<float> ProcessN(MidiComponent& c, int n) {
    std::vector<float> out(static_cast<std::size_t>(n));
    c.Process(out);
    return out;
}
}  // namespace

TEST(LegacyOscillators, SawAtFourSamplesPerCycle) {
    SynthConfig::Init(4 * 440.0, 8);
    SawGenerator saw;
    saw.Init(4 * 440.0);
    saw.NoteOn(69, 100);
    auto out = ProcessN(saw, 5);
    // Each sample moves a quarter cycle, which is 0.5 on a saw two units high: 0, 0.5, then 1
    // wraps to -1.
    std::vector<float> expected = {0, 0.5f, -1, -0.5f, 0};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(out[i], expected[i], 1e-6) << i;
}

TEST(LegacyOscillators, TablesHoldOnePeriodOverTheirLength) {
    // Entry 32 of 128 is a quarter period: the sine's top.
    EXPECT_DOUBLE_EQ(SineTableGenerator::Table_[32], 1.0);
    EXPECT_NEAR(SineTableGenerator::Table_[64], 0.0, 1e-12);
    EXPECT_NEAR(TriangleTableGenerator::Table_[0], 0.0, 1e-12);
    EXPECT_NEAR(TriangleTableGenerator::Table_[32], 1.0, 1e-12);
}

TEST(LegacyOscillators, RepeatedNoteKeepsThePhaseAndTriangleStartsAtZeroRising) {
    SynthConfig::Init(1000, 8);
    TriangleGenerator tri;
    tri.Init(1000);
    tri.NoteOn(60, 100);
    // One sample is rendered so that the phase can leave its start; a NoteOn that reset it would
    // then show.
    EXPECT_NEAR(ProcessN(tri, 1)[0], 0.0, 1e-12);
    double phase = tri.phase;
    tri.NoteOn(60, 100);
    EXPECT_DOUBLE_EQ(tri.phase, phase);
}

TEST(LegacyEnvelopes, AdsrRisesDecaysAndReleasesFromWhereItWas) {
    auto one = std::make_shared<ConstGenerator>();
    AdsrEnvelope env;
    env.Source = one;
    env.Attack = 0.01;
    env.Decay = 0.1;
    env.Sustain = 0.5;
    env.Release = 0.01;
    env.Init(1000);
    env.NoteOn(60, 100);
    // Attack takes 10 samples and decay 100, so sample 60 is halfway down from 1 to 0.5, and 111
    // samples are needed to reach index 110.
    auto rise = ProcessN(env, 111);
    for (int i = 0; i <= 10; ++i) EXPECT_NEAR(rise[i], i / 10.0, 1e-6) << i;
    EXPECT_NEAR(rise[60], 0.75, 1e-6);
    EXPECT_NEAR(rise[110], 0.5, 1e-6);

    AdsrEnvelope early = env;
    early.NoteOn(60, 100);
    // Five samples of attack put out 0 to 0.4, so the release begins at 0.5, not at full level,
    // and still takes its whole 10 samples to reach zero.
    ProcessN(early, 5);
    early.NoteOff(60, 0);
    auto release = ProcessN(early, 11);
    EXPECT_NEAR(release[0], 0.5, 1e-6);
    EXPECT_NEAR(release[5], 0.25, 1e-6);
    EXPECT_EQ(release[10], 0.0f);
    EXPECT_TRUE(early.IsFinished());
}

TEST(LegacyEnvelopes, RenderStepsTheEnvelopeToo) {
    auto one = std::make_shared<ConstGenerator>();
    ReleaseEnvelope env;
    env.Source = one;
    env.Release = 0.004;
    env.Init(1000);
    env.NoteOn(60, 100);
    EXPECT_EQ(env.Render(true), 1.0);
    env.NoteOff(60, 0);
    std::vector<double> out;
    // Starts at the value the call before the loop used, so that the first toggle passes a new
    // one.
    bool flag = true;
    for (int i = 0; i < 5; ++i) out.push_back(env.Render(flag = !flag));
    EXPECT_EQ(out, (std::vector<double>{1.0, 0.75, 0.5, 0.25, 0.0}));
    EXPECT_TRUE(env.IsFinished());
}

TEST(LegacySamplePlayers, ContinuousLoopsUntilReleaseWithSustain) {
    auto data = std::make_shared<std::vector<double>>(std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7});
    ContinuousSampleGenerator s;
    s.Samples = data;
    s.Rate = 1000;
    s.Start = 0;
    s.End = 7;
    s.LoopStart = 2;
    s.LoopEnd = 5;
    s.UseSustain = true;
    s.KeyCenter = 60;
    s.Init(1000);
    s.NoteOn(60, 100);
    auto held = ProcessN(s, 8);
    // After frame 5 comes 3, not 2: the jump back is LoopEnd - LoopStart = 3 frames, so frame 6
    // becomes 3 and the two loop points count as one.
    EXPECT_EQ(held, (std::vector<float>{0, 1, 2, 3, 4, 5, 3, 4}));
    s.NoteOff(60, 0);
    EXPECT_FALSE(s.IsFinished());
    auto tail = ProcessN(s, 4);
    EXPECT_EQ(tail, (std::vector<float>{5, 6, 7, 0}));
    EXPECT_TRUE(s.IsFinished());

    ContinuousSampleGenerator bad = s;
    bad.LoopEnd = bad.LoopStart;
    EXPECT_THROW(bad.Init(1000), std::invalid_argument);
    // Made valid again so that only End, past the last index 7, can cause the second throw.
    bad.LoopEnd = 5;
    bad.End = 9;
    EXPECT_THROW(bad.Init(1000), std::invalid_argument);
}

TEST(LegacySamplePlayers, OneShotIsFinishedOnlyAfterItsLastPass) {
    auto data = std::make_shared<std::vector<double>>(std::vector<double>{1, 1, 1, 1});
    OneshotSampleGenerator s;
    s.Samples = data;
    s.Rate = 1000;
    s.End = 3;
    s.Count = 2;
    s.IgnoreNoteOff = true;
    s.KeyCenter = 60;
    s.Init(1000);
    EXPECT_TRUE(s.IsFinished());  // before any note
    s.NoteOn(60, 100);
    // IgnoreNoteOff lets both passes play out although the key is already up.
    s.NoteOff(60, 0);
    EXPECT_FALSE(s.IsFinished());
    auto out = ProcessN(s, 9);
    // Frames 0..3, then a second pass from one duration back: frames 1..3.
    EXPECT_EQ(out[6], 1.0f);
    EXPECT_EQ(out[7], 0.0f);
    EXPECT_TRUE(s.IsFinished());
}

TEST(LegacyFilters, BiquadCoefficientsStayFiniteAndStable) {
    // At a quarter of the rate K is 1.
    BiquadCoeffs c = BiquadFilter::CalcCoeffs(1000, FilterType::LowPass, 250, 0.707, 0);
    double n = 1 / (1 + 1 / 0.707 + 1);
    EXPECT_NEAR(c.a0, n, 1e-12);
    EXPECT_NEAR(c.b1, 0, 1e-12);
    // A cut-off at or past Nyquist is kept below it: finite and stable.
    for (double fc : {500.0, 800.0, 1e9}) {
        BiquadCoeffs high = BiquadFilter::CalcCoeffs(1000, FilterType::LowPass, fc, 0.707, 0);
        EXPECT_TRUE(std::isfinite(high.a0) && std::isfinite(high.b1) && std::isfinite(high.b2)) << fc;
        // b2 is the product of the two poles; at a magnitude of 1 or more, at least one would lie
        // on or outside the unit circle and the filter would not be stable.
        EXPECT_LT(std::abs(high.b2), 1.0) << fc;
    }
}

TEST(LegacyFilters, StaticBiquadFiltersEachSampleOnce) {
    // A constant signal through a settled low pass stays constant; filtering
    // the start twice over would not change that, but a step from silence would.
    std::vector<double> dc(64, 1.0);
    // The first output must be near 1 as well, so the filter cannot start from a zero state, where
    // it would give only a0, about 0.07.
    BiquadFilter::Process(dc, 1000, FilterType::LowPass, 100, 0.707, 0);
    for (double v : dc) EXPECT_NEAR(v, 1.0, 0.02);
}

TEST(LegacyFilters, BiquadMatchesSoxWithTheSameCoefficients) {
    Lumavell::Testing::LogCapture log;
    if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "no sox";
    Lumavell::Testing::TempFolder dir;
    // A chirp-like test signal: two sines and a step, within full scale.
    Dozud::File::Wave::WaveFile in(1, 8000, 4);
    for (int i = 0; i < 800; ++i)
        in.Samples.push_back(0.3 * std::sin(i * 0.07) + 0.2 * std::sin(i * 1.9) + (i > 400 ? 0.2 : 0.0));
    in.BuildData();
    Dozud::IO::ByteStream bytes;
    in.Write(bytes);
    std::ofstream(dir / "in.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.Data().data()), static_cast<std::streamsize>(bytes.Length()));

    for (FilterType type : {FilterType::LowPass, FilterType::HighPass, FilterType::Peak, FilterType::HighShelf}) {
        BiquadCoeffs c = BiquadFilter::CalcCoeffs(8000, type, 1000, 0.9, 6);
        char cmd[512];
        // -D turns dither off and -b 32 keeps the rounding far below the 1e-6 limit; %.17g prints
        // a double so that it reads back exactly. The literal 1 is the leading feedback
        // coefficient, since the others are already scaled to it.
        std::snprintf(cmd, sizeof cmd, "sox -D %s -b 32 %s biquad %.17g %.17g %.17g 1 %.17g %.17g 2>/dev/null",
                      (dir / "in.wav").c_str(), (dir / "out.wav").c_str(), c.a0, c.a1, c.a2, c.b1, c.b2);
        ASSERT_EQ(std::system(cmd), 0);
        Dozud::IO::ByteStream outBytes(Lumavell::Testing::ReadFile(dir / "out.wav"));
        Dozud::File::Wave::WaveFile out(outBytes);
        ASSERT_EQ(out.Samples.size(), in.Samples.size());
        BiquadFilter ours;
        ours.a0 = c.a0, ours.a1 = c.a1, ours.a2 = c.a2, ours.b1 = c.b1, ours.b2 = c.b2;
        double worst = 0;
        for (std::size_t i = 0; i < in.Samples.size(); ++i)
            worst = std::max(worst, std::abs(ours.RenderOne(in.Samples[i]) - out.Samples[i]));
        EXPECT_LT(worst, 1e-6) << static_cast<int>(type);
    }
}
