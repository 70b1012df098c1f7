// The standard sound model: its rules, its decibel envelope, and the
// synthesizer's voices with it (gains, pan, interpolation, four-voice groups).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Sf2BankSupport.h"
#include "Sf2TrafficSupport.h"
#include "support/LogCapture.h"
#include "synth/Sf2Envelope.h"
#include "synth/Sf2Quality.h"
#include "synth/Sf2Synth.h"

using namespace Dozud::V3;
using Lumavell::Testing::LogCapture;
using G = GeneratorType;

namespace {

double Db(double gain) { return 20 * std::log10(gain); }

Sf2Synth::Options Standard() {
    Sf2Synth::Options options;
    options.quality = Sf2Quality::Standard;
    return options;
}

std::vector<const Sf2Voice*> ActiveVoices(const Sf2Synth& synth) {
    std::vector<const Sf2Voice*> voices;
    for (int i = synth.FirstActiveVoice(); i != -1; i = synth.GetVoice(i).next) voices.push_back(&synth.GetVoice(i));
    return voices;
}

std::vector<float> Render(Sf2Synth& synth, int frames) {
    std::vector<float> out(static_cast<std::size_t>(2 * frames), 0.0f);
    for (int at = 0; at < frames; at += 512) {
        const int n = std::min(512, frames - at);
        synth.Process(std::span<float>(out).subspan(static_cast<std::size_t>(2 * at), static_cast<std::size_t>(2 * n)));
    }
    return out;
}

}  // namespace

TEST(Sf2StandardTest, Rules) {
    EXPECT_EQ(Sf2Standard::LevelToGain(1), 1.0f);
    EXPECT_EQ(Sf2Standard::LevelToGain(0), 0.0f);
    EXPECT_NEAR(Db(Sf2Standard::LevelToGain(0.5f)), -48, 1e-4);
    for (float level : {0.1f, 0.37f, 0.9f}) {
        EXPECT_NEAR(Sf2Standard::GainToLevel(Sf2Standard::LevelToGain(level)), level, 1e-6);
    }
    EXPECT_EQ(Sf2Standard::GainToLevel(1e-9f), 0.0f);  // below the range: the bottom

    const Sf2Table table(44100);
    struct Pan {
        std::uint8_t channel;
        int zone;
        double left, right;
    };
    for (const Pan& p : {Pan{64, 0, M_SQRT1_2, M_SQRT1_2}, Pan{0, 0, 1, 0}, Pan{64, 500, 0, 1},
                         Pan{0, 500, M_SQRT1_2, M_SQRT1_2}, Pan{127, 500, 0, 1}, Pan{0, -500, 1, 0}}) {
        float left = -1, right = -1;
        Sf2Standard::PanGains(table, p.channel, p.zone, left, right);
        EXPECT_NEAR(left, p.left, 0.01) << int{p.channel} << " " << p.zone;
        EXPECT_NEAR(right, p.right, 0.01) << int{p.channel} << " " << p.zone;
    }

    // The interpolation passes through the points and is exact on a straight line.
    EXPECT_EQ(Sf2Standard::Interpolate4(3, -1, 7, 2, 0), -1.0f);
    EXPECT_EQ(Sf2Standard::Interpolate4(3, -1, 7, 2, 1), 7.0f);
    EXPECT_NEAR(Sf2Standard::Interpolate4(1, 2, 3, 4, 0.3f), 2.3f, 1e-6);
}

TEST(Sf2StandardTest, DecayAndReleaseFallInDecibels) {
    const Sf2Table table(1000);  // one frame a millisecond
    Sf2Envelope env;
    // Attack and hold 0, decay 1 s, sustain 48 dB down, release 1 s.
    env.On(table, 0, 0, 0, 1, 1, static_cast<float>(std::pow(10.0, -48 / 20.0)));
    env.UseDecibels();
    env.Advance(1);
    ASSERT_EQ(env.stage, Sf2Envelope::StageDecay);
    env.Advance(249);
    EXPECT_NEAR(Db(env.gain), -24, 0.2);  // straight in decibels, 96 dB a decay time
    EXPECT_NEAR(Db(env.GainAfter(100)), -33.6, 0.2);
    env.Advance(260);
    EXPECT_EQ(env.stage, Sf2Envelope::StageSustain);  // 48 dB of the 96 dB range: half the decay time
    EXPECT_NEAR(Db(env.gain), -48, 0.01);

    env.Off();
    ASSERT_EQ(env.stage, Sf2Envelope::StageRelease);
    env.Advance(60);
    EXPECT_NEAR(Db(env.gain), -48 - 5.76, 0.2);
    // It ends at -60 dB: 12 dB below -48 dB, an eighth of the release time.
    EXPECT_NEAR(env.FramesLeft(), 125 - 60, 1);
    env.Advance(env.FramesLeft());
    EXPECT_EQ(env.stage, Sf2Envelope::StageDone);

    // A release in the attack starts from the gain reached.
    Sf2Envelope attack;
    attack.On(table, 0, 0.1, 0, 1, 1, 1);
    attack.UseDecibels();
    attack.Advance(1);
    attack.Advance(50);
    const float reached = attack.gain;
    attack.Off();
    EXPECT_NEAR(Db(attack.GainAfter(0)), Db(reached), 0.01);
    EXPECT_NEAR(Db(attack.GainAfter(100)), Db(reached) - 9.6, 0.05);
}

TEST(Sf2StandardTest, VelocityAndPanActAsTheDefaultModulators) {
    LogCapture quiet;
    auto file = Sf2Test::Load(Sf2Test::SineBank({Sf2Test::Amount(G::initialAttenuation, 100)}));
    Sf2Synth standard(file, 44100, 8, Standard());
    Sf2Synth designed(file, 44100, 8);
    for (Sf2Synth* synth : {&standard, &designed}) {
        synth->NoteOn(0, 60, 127);
        synth->NoteOn(0, 64, 64);
        synth->Process({});
    }
    const auto s = ActiveVoices(standard), d = ActiveVoices(designed);
    ASSERT_EQ(s.size(), 2u);
    // Velocity: squared in the standard model (through the attenuation, as
    // the default modulator has it), linear in the cheap one.
    EXPECT_NEAR(s[0]->attenuation / s[1]->attenuation, (64.0 / 127) * (64.0 / 127), 1e-5);
    EXPECT_NEAR(d[0]->channelGainLeft / d[1]->channelGainLeft, 64.0 / 127, 1e-6);
    // The centre costs 3 dB a side, not 6.
    EXPECT_NEAR(Db(s[1]->channelGainLeft * s[1]->panLeft / (d[1]->channelGainLeft * d[1]->panLeft)), 3.0, 0.1);
    // Attenuation 100 is 4 dB in the standard model, 10 dB in the cheap one.
    EXPECT_NEAR(Db(s[1]->attenuation), -4, 1e-4);
    EXPECT_NEAR(Db(d[1]->attenuation), -10, 1e-4);
    // Velocity 64 lowers the cut-off by 1200 cents, so the filter runs.
    EXPECT_NEAR(s[0]->filterFc, Sf2Table::AbsCent2Freq(13500 - 2400.0 * 63 / 127), 0.5);
    EXPECT_TRUE(s[0]->useFilter);

    // Controller 10 moves the voice's one pan; a hard-left channel is silent on the right.
    standard.Controller(0, 10, 0);
    standard.Process({});
    EXPECT_NEAR(s[1]->panLeft, 1.0, 1e-6);
    EXPECT_EQ(s[1]->panRight, 0.0f);
}

TEST(Sf2StandardTest, InterpolationFollowsTheWaveBetweenItsSamples) {
    // A sine of 64 frames a cycle played at non-integer steps: the output's
    // distance from the ideal sine, after a least-squares fit of its phase
    // and amplitude.
    LogCapture quiet;
    auto file = Sf2Test::Load(Sf2Test::SineBank());
    auto residual = [&](Sf2Synth::Options options, std::uint8_t note) {
        Sf2Synth synth(file, 44100, 8, options);
        synth.NoteOn(0, note, 127);
        const std::vector<float> out = Render(synth, 12000);
        const double w = 2 * M_PI / 64 * std::pow(2.0, (note - 60) / 12.0);
        double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
        const int first = 4000, count = 6000;
        for (int n = first; n < first + count; ++n) {
            const double s = std::sin(w * n), c = std::cos(w * n), x = out[static_cast<std::size_t>(2 * n)];
            ss += s * s, cc += c * c, sc += s * c, xs += x * s, xc += x * c;
        }
        const double det = ss * cc - sc * sc;
        const double a = (xs * cc - xc * sc) / det, b = (xc * ss - xs * sc) / det;
        double error = 0, power = 0;
        for (int n = first; n < first + count; ++n) {
            const double fit = a * std::sin(w * n) + b * std::cos(w * n);
            const double x = out[static_cast<std::size_t>(2 * n)];
            error += (x - fit) * (x - fit);
            power += fit * fit;
        }
        return 10 * std::log10(error / power);
    };
    for (std::uint8_t note : {61, 67, 70}) {
        const double cheap = residual({}, note), standard = residual(Standard(), note);
        EXPECT_LT(standard, -60) << int{note};
        EXPECT_LT(standard, cheap - 20) << int{note} << ": truncating reads give " << cheap << " dB";
    }
}

TEST(Sf2StandardTest, FourVoiceGroupsRenderWhatSingleVoicesRender) {
    // As for the cheap model (Sf2SynthTest), with interpolation; the bank's
    // last sample ends at the end of the array, where the four points clamp.
    LogCapture quiet;
    auto bank = std::make_shared<const Sf2File>(Sf2File::Load(LUMAVELL_TIMGM6MB_SF2));
    Sf2Synth::Options single = Standard();
    single.groupVoices = false;
    Sf2Synth grouped(bank, 44100, 48, Standard());
    Sf2Synth alone(bank, 44100, 48, single);
    std::mt19937 random(11);
    double peak = 0, worst = 0;
    ASSERT_NO_FATAL_FAILURE(Sf2Test::RenderGroupedAgainstAlone(grouped, alone, random, 300, peak, worst));
    EXPECT_GT(peak, 0.1);
    EXPECT_LT(worst, 1e-5);
}

TEST(Sf2StandardTest, ASampleAtTheEndOfTheArrayIsReadInsideIt) {
    // The sample's last frame is the array's: the points after it are
    // clamped, not read past the end (the sanitizers see any such read).
    LogCapture quiet;
    Sf2Test::Bank bank = Sf2Test::SineBank({Sf2Test::Amount(G::sampleModes, 0)});
    bank.samples[0].frames = Sf2Test::Sine(2000, 64);
    std::vector<std::uint8_t> bytes = bank.Build();
    const std::uint32_t frames = static_cast<std::uint32_t>(Sf2File(bytes).data.size());
    std::memcpy(&bytes[static_cast<std::size_t>(Sf2Test::FindChunk(bytes, "shdr")) + 8 + 24], &frames, 4);  // end
    auto file = std::make_shared<const Sf2File>(bytes);
    ASSERT_EQ(file->sampleHeaders[0].end, file->data.size());
    for (const bool group : {true, false}) {
        Sf2Synth::Options options = Standard();
        options.groupVoices = group;
        Sf2Synth synth(file, 44100, 8, options);
        for (std::uint8_t note : {60, 72, 84, 96, 108, 127, 30, 45}) synth.NoteOn(0, note, 100);
        const std::vector<float> out = Render(synth, 6000);
        double peak = 0;
        for (float x : out) peak = std::max(peak, std::fabs(static_cast<double>(x)));
        EXPECT_GT(peak, 0.01);
        EXPECT_LT(peak, 4.0);
    }
}

TEST(Sf2StandardTest, InterpolationInALoopNeverReadsWhatFollowsIt) {
    // The same looped sine twice: once as it is, once with loud noise after
    // the loop's end. The loop is whole periods, so a reading that wraps its
    // points into the loop plays the two alike, frame for frame.
    LogCapture quiet;
    Sf2Test::Bank clean = Sf2Test::SineBank();
    Sf2Test::Bank noisy = clean;
    std::vector<std::int16_t>& frames = noisy.samples[0].frames;
    for (std::size_t i = noisy.samples[0].loopEnd; i < frames.size(); ++i) frames[i] = i % 2 ? 30000 : -30000;
    auto cleanFile = Sf2Test::Load(clean), noisyFile = Sf2Test::Load(noisy);
    for (const bool group : {true, false}) {
        Sf2Synth::Options options = Standard();
        options.groupVoices = group;
        Sf2Synth a(cleanFile, 44100, 8, options), b(noisyFile, 44100, 8, options);
        for (Sf2Synth* synth : {&a, &b}) {
            synth->NoteOn(0, 61, 127);  // steps below and above one frame
            synth->NoteOn(1, 79, 127);
        }
        const std::vector<float> x = Render(a, 30000), y = Render(b, 30000);
        double worst = 0, peak = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            worst = std::max(worst, std::fabs(static_cast<double>(x[i]) - y[i]));
            peak = std::max(peak, std::fabs(static_cast<double>(x[i])));
        }
        EXPECT_GT(peak, 0.05);
        EXPECT_LT(worst, 1e-6) << (group ? "grouped" : "alone");
    }
}

TEST(Sf2StandardTest, ModulationAttackRisesOnTheConvexCurve) {
    // A 2 s modulation attack opening the cut-off by four octaves, read a
    // tenth of the way in: the standard model has moved more than half the
    // way (the convex curve gives 58 %), the cheap one a tenth. A release
    // then falls from where the standard cut-off was, not from the line.
    LogCapture quiet;
    auto file = Sf2Test::Load(
        Sf2Test::SineBank({Sf2Test::Amount(G::initialFilterFc, 6000), Sf2Test::Amount(G::modEnvToFilterFc, 4800),
                           Sf2Test::Amount(G::attackModEnv, 1200), Sf2Test::Amount(G::releaseModEnv, 2400)}));
    Sf2Synth standard(file, 44100, 8, Standard());
    Sf2Synth designed(file, 44100, 8);
    auto cents = [](const Sf2Synth& synth) {
        const Sf2Voice& v = *ActiveVoices(synth).at(0);
        return 1200 * std::log2(v.filter.fc / v.filterFc);
    };
    for (Sf2Synth* synth : {&standard, &designed}) {
        synth->NoteOn(0, 60, 127);
        Render(*synth, 8820);
    }
    const double opened = cents(standard);
    EXPECT_GT(opened, 0.5 * 4800);
    EXPECT_LT(cents(designed), 0.15 * 4800);
    standard.NoteOff(0, 60, 0);
    Render(standard, 512);
    EXPECT_NEAR(cents(standard), opened, 100);
}
