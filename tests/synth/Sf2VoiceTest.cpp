#include "synth/Sf2Voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Sf2BankSupport.h"
#include "toolkit/Log.h"

using namespace Dozud::V3;
using G = GeneratorType;

namespace {

// One voice over a hand-made sample array, rendered buffer by buffer.
struct VoiceRig {
    Sf2Table table;
    std::vector<float> data;
    Sf2File::SampleHeader header;
    Sf2Zone zone;
    Sf2Voice voice;
    Sf2WarningRing warnings{16};

    explicit VoiceRig(float rate = 44100) : table(rate) { zone.Default(); }

    void Set(G gen, int value) { zone.gens[static_cast<int>(gen)] = {true, static_cast<std::int16_t>(value)}; }
    // A sample of `frames` frames of `inside` at `at`, surrounded by `outside`.
    void Sample(std::size_t at, std::size_t frames, float inside, float outside, std::size_t after = 64) {
        data.assign(at + frames + after, outside);
        std::fill(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + frames), inside);
        header.start = static_cast<std::uint32_t>(at);
        header.end = static_cast<std::uint32_t>(at + frames);
        header.startloop = header.start;
        header.endloop = header.end;
        header.sampleRate = 44100;
        header.originalKey = 60;
    }
    void On(std::uint8_t note = 60) {
        zone.Clamp();
        voice.Init(0, data, table);
        voice.note = note;
        voice.velocity = 127;
        voice.On(header, zone);
        voice.channelGainLeft = voice.channelGainRight = 1;
        voice.channelPitch = 1;
    }
    std::vector<float> Render(int frames) {
        std::vector<float> out(static_cast<std::size_t>(2 * frames), 0.0f);
        voice.Process(out, warnings);
        return out;
    }
};

double Peak(const std::vector<float>& v) {
    double peak = 0;
    for (float x : v) peak = std::max(peak, static_cast<double>(std::fabs(x)));
    return peak;
}

}  // namespace

TEST(Sf2EnvelopeTest, DefaultTimesSkipStraightToSustain) {
    VoiceRig rig;
    rig.Sample(0, 4096, 0.5f, 0);
    rig.Set(G::sustainVolEnv, 60);  // 6 dB down
    rig.Set(G::sampleModes, 1);
    rig.On();
    rig.Render(1);
    EXPECT_EQ(rig.voice.volEnv.stage, Sf2Envelope::StageSustain);
    EXPECT_NEAR(rig.voice.volEnv.gain, std::pow(10.0, -0.3), 1e-6);
}

TEST(Sf2EnvelopeTest, StagesRunTheirLengthsAtControlRate) {
    const Sf2Table table(44100);
    Sf2Envelope env;
    // 10 ms delay, 20 ms attack, 10 ms hold, 100 ms decay to 0.5, 50 ms release.
    env.On(table, 0.01, 0.02, 0.01, 0.1, 0.05, 0.5f);
    EXPECT_EQ(env.delayTime, 441);
    EXPECT_EQ(env.attackTime, 882);
    std::vector<std::pair<int, float>> trace;  // (stage, gain) after each 256-frame advance
    env.Advance(0);
    for (int i = 0; i < 40; ++i) {
        env.Advance(256);
        trace.emplace_back(env.stage, env.gain);
    }
    // 256: delay; 512: attack (71 frames in, gain set to the stage start: 0).
    EXPECT_EQ(trace[0].first, Sf2Envelope::StageDelay);
    EXPECT_EQ(trace[1].first, Sf2Envelope::StageAttack);
    EXPECT_FLOAT_EQ(trace[1].second, 0.0f);
    EXPECT_NEAR(trace[2].second, 256.0f / 882, 1e-6);
    // Sustain from 441 + 882 + 441 + 4410 = 6174 frames: advance 25 (6400) holds 0.5.
    EXPECT_EQ(trace[23].first, Sf2Envelope::StageDecay);
    EXPECT_EQ(trace[24].first, Sf2Envelope::StageSustain);
    EXPECT_FLOAT_EQ(trace[24].second, 0.5f);
    env.Off();
    EXPECT_EQ(env.stage, Sf2Envelope::StageRelease);
    EXPECT_NEAR(env.gainStep, -0.5f / 2205, 1e-9);
}

TEST(Sf2EnvelopeTest, SustainBelowOnePercentEndsWithTheDecay) {
    const Sf2Table table(44100);
    Sf2Envelope env;
    env.On(table, 0, 0, 0, 0.01, 0, static_cast<float>(Sf2Table::Db2Gain(1440 * -0.1)));
    env.Advance(0);
    EXPECT_EQ(env.stage, Sf2Envelope::StageDecay);
    env.Advance(256);
    env.Advance(256);
    EXPECT_EQ(env.stage, Sf2Envelope::StageDone);
}

TEST(Sf2EnvelopeTest, ReleaseDuringAttackFallsFromTheGainReached) {
    const Sf2Table table(44100);
    Sf2Envelope env;
    env.On(table, 0, 0.1, 0, 0, 0.1, 1.0f);  // 4410 frames up, 4410 down
    env.Advance(0);
    env.Advance(2205);
    ASSERT_EQ(env.stage, Sf2Envelope::StageAttack);
    const float reached = env.gain;
    EXPECT_NEAR(reached, 0.5f, 1e-3);
    env.Off();
    env.Advance(2205);
    EXPECT_NEAR(env.gain, reached / 2, 1e-3);
    env.Advance(2205);
    EXPECT_EQ(env.stage, Sf2Envelope::StageDone);
    EXPECT_EQ(env.gain, 0.0f);

    // A zero release ends at the next advance, with no infinity on the way.
    env.On(table, 0, 0, 0, 0, 0, 1.0f);
    env.Advance(0);
    env.Off();
    EXPECT_TRUE(std::isfinite(env.gainStep));
    env.Advance(256);
    EXPECT_EQ(env.stage, Sf2Envelope::StageDone);
}

TEST(Sf2LfoTest, DelayCountsDownOncePerAdvanceThenTriangleRises) {
    const Sf2Table table(44100);
    Sf2Lfo lfo;
    lfo.On(table, 0.5, 1.0);
    lfo.Advance(0);  // the first update of a voice advances by nothing
    EXPECT_EQ(lfo.value, 0.0f);
    int advances = 0;
    while (lfo.delayTime > 0) {
        lfo.Advance(256);
        EXPECT_EQ(lfo.value, 0.0f);
        ++advances;
    }
    EXPECT_EQ(advances, (22050 + 255) / 256);
    // A quarter period (0.25 s) after the delay the triangle reaches +1.
    float peak = -2;
    for (int i = 0; i <= 11025 / 256 + 1; ++i) {
        lfo.Advance(256);
        peak = std::max(peak, lfo.value);
    }
    EXPECT_NEAR(peak, 1.0f, 0.03f);
    for (int i = 0; i < 200; ++i) {
        lfo.Advance(256);
        ASSERT_GE(lfo.value, -1.0f);
        ASSERT_LE(lfo.value, 1.0f);
    }
}

TEST(Sf2FilterTest, LowPassKeepsDcAndCutsAboveTheCutoff) {
    const Sf2Table table(44100);
    auto gainAt = [&](double freq, float q) {
        Sf2Filter f;
        f.Set(table, 44100, 1000, q);
        double peak = 0;
        for (int i = 0; i < 44100; ++i) {
            const float y = f.Process(static_cast<float>(std::sin(2 * M_PI * freq * i / 44100)));
            if (i > 22050) peak = std::max(peak, std::fabs(static_cast<double>(y)));
        }
        return peak;
    };
    EXPECT_NEAR(gainAt(20, 1), 1.0, 0.01);
    EXPECT_NEAR(gainAt(1000, 1), 1.0, 0.02);  // q is the gain at the cut-off
    // A resonance of 12 dB: the peak rises by 6 dB, the pass band falls by 6.
    EXPECT_NEAR(gainAt(1000, 4), 2.0, 0.04);
    EXPECT_NEAR(gainAt(20, 4), 0.5, 0.01);
    EXPECT_LT(gainAt(4000, 1), 0.07);  // two poles: about -24 dB two octaves up
}

TEST(Sf2FilterTest, DefaultCutoffRunsAt48kButNotAt32k) {
    for (auto [rate, filtered] : {std::pair{48000.0f, true}, std::pair{32000.0f, false}}) {
        VoiceRig rig(rate);
        rig.Sample(0, 1000, 0.5f, 0);
        rig.On();
        EXPECT_EQ(rig.voice.useFilter, filtered) << rate;
        EXPECT_NEAR(rig.voice.filterFc, 8.176 * std::exp2(13500 / 1200.0), 0.5) << rate;
        EXPECT_EQ(rig.voice.filter.fc, rig.voice.filterFc) << rate;
    }
    VoiceRig modulated(32000);
    modulated.Sample(0, 1000, 0.5f, 0);
    modulated.Set(G::modEnvToFilterFc, -2400);
    modulated.On();
    EXPECT_TRUE(modulated.voice.useFilter);
}

TEST(Sf2VoiceTest, StepPanAndAttenuation) {
    VoiceRig rig(48000);
    rig.Sample(0, 1000, 0.5f, 0);
    rig.On();
    EXPECT_FLOAT_EQ(rig.voice.step, 0.91875f);
    EXPECT_EQ(rig.voice.panLeft, rig.table.pan2Left[64]);

    struct Case {
        int pan;
        float left, right;
    };
    for (const Case& c : {Case{-500, 1.0f, 0.0f}, Case{500, rig.table.pan2Left[127], 1.0f}}) {
        VoiceRig p;
        p.Sample(0, 100, 0.5f, 0);
        p.Set(G::pan, c.pan);
        p.On();
        EXPECT_FLOAT_EQ(p.voice.panLeft, c.left) << c.pan;
        EXPECT_NEAR(p.voice.panRight, c.right, 1e-7) << c.pan;
    }

    VoiceRig tuned;
    tuned.Sample(0, 100, 0.5f, 0);
    tuned.Set(G::coarseTune, 12);
    tuned.Set(G::initialAttenuation, 60);
    tuned.header.correction = -50;
    tuned.On(62);  // +2 semitones of key, +12 coarse, -50 cents: 13.5 semitones up
    EXPECT_NEAR(tuned.voice.step, std::exp2(13.5 / 12), 1e-5);
    EXPECT_NEAR(tuned.voice.attenuation, std::pow(10.0, -0.3), 1e-6);

    VoiceRig rooted;
    rooted.Sample(0, 100, 0.5f, 0);
    rooted.Set(G::overridingRootKey, 48);
    rooted.On(60);
    EXPECT_NEAR(rooted.voice.step, 2.0f, 1e-6);
}

TEST(Sf2VoiceTest, LoopModes) {
    // Sample of 1000 frames, loop over 400..800, played at step 1.
    auto rig = [](int mode) {
        auto r = std::make_unique<VoiceRig>();
        r->Sample(0, 1000, 0.25f, 0);
        r->header.startloop = 400;
        r->header.endloop = 800;
        r->Set(G::sampleModes, mode);
        r->Set(G::releaseVolEnv, 1200);  // 1 s
        r->On();
        return r;
    };
    auto unlooped = rig(0);
    unlooped->Render(999);
    EXPECT_FALSE(unlooped->voice.killed);
    unlooped->Render(4);
    EXPECT_TRUE(unlooped->voice.killed);
    EXPECT_TRUE(unlooped->voice.IsFinished());

    auto looped = rig(1);
    looped->Render(10000);
    EXPECT_FALSE(looped->voice.killed);
    EXPECT_GE(looped->voice.phase, 400);
    EXPECT_LT(looped->voice.phase, 800);
    looped->voice.Off();
    looped->Render(2000);
    EXPECT_LT(looped->voice.phase, 800);  // mode 1 loops through the release

    auto proceed = rig(3);
    proceed->Render(10000);
    EXPECT_LT(proceed->voice.phase, 800);
    proceed->voice.Off();
    const std::vector<float> tail = proceed->Render(1000);
    EXPECT_TRUE(proceed->voice.killed);  // played on from the loop to the sample's end
    EXPECT_GT(Peak(tail), 0.1);
}

TEST(Sf2VoiceTest, NeverReadsOutsideItsSample) {
    // Everything outside the sample is loud; a voice that reads one frame of
    // it shows in the output.
    struct Case {
        const char* what;
        std::vector<std::pair<G, int>> gens;
        std::int64_t startloop, endloop;  // relative to the sample
        int note;
    };
    const Case cases[] = {
        {"loop past the end", {{G::sampleModes, 1}}, 100, 5000, 60},
        {"loop before the start", {{G::sampleModes, 1}, {G::startloopAddrsCoarseOffset, -3}}, 10, 90, 60},
        {"reversed loop", {{G::sampleModes, 1}}, 150, 20, 60},
        {"empty loop", {{G::sampleModes, 3}}, 50, 50, 60},
        {"loop shorter than a step", {{G::sampleModes, 1}}, 100, 101, 127},
        {"two-frame loop at top pitch", {{G::sampleModes, 1}, {G::coarseTune, 120}}, 100, 102, 127},
        {"start offset past the end", {{G::startAddrsOffset, 30000}}, 0, 200, 60},
        {"negative start offset", {{G::startAddrsCoarseOffset, -10}}, 0, 200, 60},
        {"end offset past the end", {{G::endAddrsCoarseOffset, 5}, {G::sampleModes, 3}}, 0, 200, 60},
        {"end before start", {{G::endAddrsOffset, -5000}}, 0, 200, 60},
        {"loop offsets far out", {{G::sampleModes, 1}, {G::endloopAddrsCoarseOffset, 100}}, 0, 200, 90},
    };
    for (const Case& c : cases) {
        VoiceRig rig;
        rig.Sample(300, 200, 0.0f, 1000.0f);
        rig.header.startloop = static_cast<std::uint32_t>(300 + c.startloop);
        rig.header.endloop = static_cast<std::uint32_t>(300 + c.endloop);
        for (auto [gen, value] : c.gens) rig.Set(gen, value);
        rig.On(static_cast<std::uint8_t>(c.note));
        double peak = 0;
        for (int b = 0; b < 4; ++b) {
            peak = std::max(peak, Peak(rig.Render(1024)));
            if (b == 1) rig.voice.Off();
        }
        EXPECT_EQ(peak, 0.0) << c.what;
    }
    // A header pointing past the sample array plays nothing and ends.
    VoiceRig beyond;
    beyond.Sample(0, 100, 0.5f, 0.5f);
    beyond.header.start = 1000000;
    beyond.header.end = 1000100;
    beyond.On();
    EXPECT_EQ(Peak(beyond.Render(256)), 0.0);
    EXPECT_TRUE(beyond.voice.IsFinished());
}

TEST(Sf2VoiceTest, ReleasedVoiceEndsWhenQuietAndUnstableOutputEndsWithAWarning) {
    VoiceRig quiet;
    quiet.Sample(0, 4000, 0.001f, 0);
    quiet.Set(G::sampleModes, 1);
    quiet.Set(G::releaseVolEnv, 2400);  // 4 s: still releasing after one buffer
    quiet.On();
    quiet.Render(512);
    quiet.voice.Off();
    quiet.Render(512);
    EXPECT_TRUE(quiet.voice.killed);

    // Buffers shorter than the quiet span add up: a few quiet frames (a wave
    // crossing zero) in a short buffer end nothing.
    VoiceRig crossing;
    crossing.Sample(0, 4000, 0.5f, 0);
    std::fill(crossing.data.begin(), crossing.data.begin() + 64, 0.0f);
    crossing.Set(G::sampleModes, 1);
    crossing.Set(G::releaseVolEnv, 2400);
    crossing.On();
    crossing.Render(4000);  // the loop comes round to its quiet frames
    crossing.voice.Off();
    for (int i = 0; i < 64 / 8; ++i) crossing.Render(8);
    EXPECT_FALSE(crossing.voice.killed);
    EXPECT_GT(Peak(crossing.Render(512)), 0.1);

    VoiceRig loud;
    loud.Sample(0, 4000, 0.0f, 0);
    for (int i = 0; i < 4000; ++i) loud.data[i] = (i & 1) ? 1.0f : -1.0f;
    loud.Set(G::sampleModes, 1);
    loud.On();
    loud.voice.gain = 1;
    loud.voice.attenuation = 20;  // what a broken zone could amount to
    loud.Render(512);
    EXPECT_TRUE(loud.voice.killed);
    Systemf::Log::SetEcho(false);
    EXPECT_EQ(loud.warnings.Drain(), 1);
    Systemf::Log::SetEcho(true);
}

TEST(Sf2VoiceTest, VibratoSwingsThePitchByItsDepth) {
    VoiceRig rig;
    rig.Sample(0, 8000, 0.5f, 0);
    rig.Set(G::sampleModes, 1);
    rig.Set(G::vibLfoToPitch, 100);                                         // one semitone
    rig.Set(G::freqVibLfo, static_cast<int>(1200 * std::log2(5 / 8.176)));  // 5 Hz
    rig.On();
    float lo = 10, hi = 0;
    for (int b = 0; b < 40; ++b) {
        rig.Render(256);
        lo = std::min(lo, rig.voice.curStep);
        hi = std::max(hi, rig.voice.curStep);
    }
    EXPECT_NEAR(hi, std::exp2(1 / 12.0), 5e-3);
    EXPECT_NEAR(lo, std::exp2(-1 / 12.0), 5e-3);
}

TEST(Sf2VoiceTest, ModulationRoutesReachPitchGainAndCutoff) {
    const int fiveHz = static_cast<int>(1200 * std::log2(5 / 8.176));
    // Tremolo: 6 dB either way around the envelope's gain.
    VoiceRig tremolo;
    tremolo.Sample(0, 8000, 0.5f, 0);
    tremolo.Set(G::sampleModes, 1);
    tremolo.Set(G::modLfoToVolume, 60);
    tremolo.Set(G::freqModLfo, fiveHz);
    tremolo.On();
    float lo = 10, hi = 0;
    for (int b = 0; b < 40; ++b) {
        tremolo.Render(256);
        lo = std::min(lo, tremolo.voice.gain);
        hi = std::max(hi, tremolo.voice.gain);
    }
    // Sampled every 256 frames, the triangle's tips are missed by up to 5 %.
    EXPECT_NEAR(hi, std::pow(10.0, 0.3), 0.08);
    EXPECT_NEAR(lo, std::pow(10.0, -0.3), 0.03);

    // The modulation envelope at its sustain (gain 1) shifts the pitch by its full depth.
    VoiceRig bend;
    bend.Sample(0, 8000, 0.5f, 0);
    bend.Set(G::sampleModes, 1);
    bend.Set(G::modEnvToPitch, 1200);
    bend.On();
    bend.Render(512);
    EXPECT_NEAR(bend.voice.curStep, 2.0f, 1e-5);

    // And the cut-off by its depth in cents: 19.9 kHz down two octaves.
    VoiceRig darker;
    darker.Sample(0, 8000, 0.5f, 0);
    darker.Set(G::sampleModes, 1);
    darker.Set(G::modEnvToFilterFc, -2400);
    darker.On();
    darker.Render(512);
    EXPECT_NEAR(darker.voice.filter.fc, darker.voice.filterFc / 4, 1.0);
}
