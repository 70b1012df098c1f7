#include "synth/Sf2Synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Sf2BankSupport.h"
#include "Sf2TrafficSupport.h"
#include "support/LogCapture.h"
#include "toolkit/Log.h"

using namespace Dozud::V3;
using Lumavell::Testing::LogCapture;
using Systemf::LogLevel;
using G = GeneratorType;
using Sf2Test::Amount;

namespace {

std::shared_ptr<const Sf2File> SineFile(std::vector<Sf2Test::GenValue> gens = {}) {
    LogCapture quiet;
    return Sf2Test::Load(Sf2Test::SineBank(std::move(gens)));
}

// Applies what the main thread queued, rendering nothing.
void Apply(Sf2Synth& synth) { synth.Process({}); }

std::vector<float> Render(Sf2Synth& synth, int frames) {
    std::vector<float> out(static_cast<std::size_t>(2 * frames), 0.0f);
    for (int at = 0; at < frames; at += 512) {
        const int n = std::min(512, frames - at);
        synth.Process(std::span<float>(out).subspan(static_cast<std::size_t>(2 * at), static_cast<std::size_t>(2 * n)));
    }
    return out;
}

std::vector<const Sf2Voice*> ActiveVoices(const Sf2Synth& synth) {
    std::vector<const Sf2Voice*> voices;
    for (int i = synth.FirstActiveVoice(); i != -1; i = synth.GetVoice(i).next) voices.push_back(&synth.GetVoice(i));
    return voices;
}

// The fundamental of the left channel by the cumulative mean normalised
// difference, searched within half an octave of the expected frequency.
double MeasureFrequency(const std::vector<float>& stereo, double rate, double expected) {
    const int window = 4096;
    const int skip = 4410;  // past the attack
    const int tauMin = static_cast<int>(rate / (expected * 1.4));
    const int tauMax = static_cast<int>(rate / (expected / 1.4)) + 1;
    std::vector<double> x;
    for (std::size_t i = static_cast<std::size_t>(2 * skip); i < stereo.size(); i += 2) x.push_back(stereo[i]);
    if (static_cast<int>(x.size()) < window + tauMax + 1) return 0;
    std::vector<double> d(static_cast<std::size_t>(tauMax + 2), 0.0);
    for (int tau = 1; tau <= tauMax + 1; ++tau) {
        double sum = 0;
        for (int i = 0; i < window; ++i) {
            const double diff = x[i] - x[i + tau];
            sum += diff * diff;
        }
        d[tau] = sum;
    }
    std::vector<double> cmnd(d.size(), 1.0);
    double running = 0;
    for (int tau = 1; tau <= tauMax + 1; ++tau) {
        running += d[tau];
        cmnd[tau] = running > 0 ? d[tau] * tau / running : 1;
    }
    int best = tauMin;
    for (int tau = tauMin; tau <= tauMax; ++tau) {
        if (cmnd[tau] < cmnd[best]) best = tau;
    }
    const double a = cmnd[best - 1], b = cmnd[best], c = cmnd[best + 1];
    const double shift = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0;
    return rate / (best + shift);
}

}  // namespace

TEST(Sf2SynthTest, GainAndPanLaws) {
    Sf2Synth synth(SineFile(), 44100, 8);
    const Sf2Table& t = synth.GetTable();
    synth.NoteOn(0, 60, 127);
    synth.NoteOn(0, 64, 64);
    Apply(synth);
    auto voices = ActiveVoices(synth);
    ASSERT_EQ(voices.size(), 2u);
    const Sf2Voice& soft = *voices[0];
    const Sf2Voice& full = *voices[1];
    const float reset = (100.0f / 127) * (100.0f / 127);
    EXPECT_NEAR(full.channelGainLeft, reset * std::cos(64 / 127.0 * M_PI / 2), 1e-6);
    EXPECT_NEAR(soft.channelGainLeft / full.channelGainLeft, 64.0 / 127, 1e-6);  // velocity is linear

    synth.NoteOff(0, 64, 0);
    synth.Controller(0, 7, 127);
    Apply(synth);
    EXPECT_NEAR(full.channelGainLeft / (reset * t.pan2Left[64]), (127.0 / 100) * (127.0 / 100), 1e-4);
    synth.Controller(0, 10, 0);
    synth.Controller(0, 11, 64);
    Apply(synth);
    EXPECT_EQ(full.channelGainRight, 0.0f);
    EXPECT_NEAR(full.channelGainLeft, (64.0 / 127) * (64.0 / 127), 1e-6);

    // Master volume reaches new notes, and sounding ones at their channel's next update.
    synth.SetVolume(-6);
    synth.NoteOn(1, 60, 127);
    Apply(synth);
    const Sf2Voice& louder = *ActiveVoices(synth)[0];
    EXPECT_NEAR(louder.channelGainLeft, std::pow(10.0, -0.3) * reset * t.pan2Left[64], 1e-6);
    EXPECT_NEAR(full.channelGainLeft, (64.0 / 127) * (64.0 / 127), 1e-6);
}

TEST(Sf2SynthTest, RenderedLevelFollowsTheGains) {
    Sf2Synth synth(SineFile(), 44100, 8);
    synth.Controller(0, 7, 127);
    synth.Controller(0, 10, 0);  // hard left
    synth.NoteOn(0, 60, 127);
    const std::vector<float> out = Render(synth, 8192);
    double left = 0, right = 0;
    for (std::size_t i = 4096; i < out.size(); i += 2) {
        left = std::max(left, std::fabs(static_cast<double>(out[i])));
        right = std::max(right, std::fabs(static_cast<double>(out[i + 1])));
    }
    // The sine's amplitude at full channel gain, times the zone's own centre pan.
    EXPECT_NEAR(left, 0.5 * synth.GetTable().pan2Left[64], 0.005);
    EXPECT_EQ(right, 0.0);
    std::vector<float> prefilled(64, 1.0f);
    Sf2Synth silent(SineFile(), 44100, 8);
    silent.Process(prefilled);
    EXPECT_EQ(prefilled, std::vector<float>(64, 1.0f));  // added to, never cleared
}

TEST(Sf2SynthTest, StealsTheOldestVoiceWhenThePoolIsFull) {
    Sf2Synth synth(SineFile(), 44100, 4);
    synth.NoteOn(0, 60, 100);
    Apply(synth);
    const int first = synth.FirstActiveVoice();
    for (std::uint8_t note = 61; note <= 64; ++note) synth.NoteOn(0, note, 100);
    Apply(synth);
    EXPECT_EQ(synth.CountVoices(synth.FirstActiveVoice()), 4);
    EXPECT_EQ(synth.FirstFreeVoice(), -1);
    EXPECT_EQ(synth.FirstActiveVoice(), first);  // the fifth note took the first note's voice
    EXPECT_EQ(synth.GetVoice(first).note, 64);

    Sf2Synth tiny(SineFile(), 44100, 1);
    EXPECT_EQ(tiny.VoiceCount(), 2);
    for (std::uint8_t note = 60; note < 66; ++note) tiny.NoteOn(0, note, 100);
    Apply(tiny);
    auto voices = ActiveVoices(tiny);
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0]->note, 65);
    EXPECT_EQ(voices[1]->note, 64);
}

TEST(Sf2SynthTest, NoteOnReleasesTheKeyFirstAndVelocityZeroOnlyReleases) {
    Sf2Synth synth(SineFile({Amount(G::releaseVolEnv, 0)}), 44100, 8);  // 1 s release
    synth.NoteOn(0, 60, 100);
    Render(synth, 1024);
    synth.NoteOn(0, 60, 90);
    Render(synth, 4096);
    auto voices = ActiveVoices(synth);
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[0]->velocity, 90);
    EXPECT_EQ(voices[0]->volEnv.stage, Sf2Envelope::StageSustain);
    EXPECT_EQ(voices[1]->volEnv.stage, Sf2Envelope::StageRelease);  // both sound until the release ends
    EXPECT_GT(voices[1]->volEnv.gain, 0.8f);

    synth.NoteOn(0, 60, 0);
    Apply(synth);
    EXPECT_EQ(ActiveVoices(synth).size(), 2u);
    EXPECT_EQ(voices[0]->volEnv.stage, Sf2Envelope::StageRelease);
}

TEST(Sf2SynthTest, ProgramChangesAndChannels) {
    Sf2Test::Bank bank = Sf2Test::SineBank();
    bank.presets.push_back({"Five", 5, 0, {Sf2Test::Zone{{}, 0}}});
    LogCapture quiet;
    Sf2Synth synth(Sf2Test::Load(bank), 44100, 8);
    synth.ProgramChange(0, 3);  // not in the bank
    EXPECT_EQ(synth.GetChannel(0).presetIndex, 0);
    synth.ProgramChange(0, 5);
    EXPECT_EQ(synth.GetChannel(0).presetIndex, 1);
    synth.ignoreProgramChange = true;
    synth.ProgramChange(0, 0);
    EXPECT_EQ(synth.GetChannel(0).presetIndex, 1);
    synth.ignoreProgramChange = false;
    synth.SetChannelIgnoreProgramChange(0, true);
    synth.ProgramChange(0, 0);
    EXPECT_EQ(synth.GetChannel(0).presetIndex, 1);

    // Channel 20 is melodic with the reset values; channel 9 without a drum
    // preset, and channels outside 0-63, stay silent.
    const Sf2Synth::Channel& c20 = synth.GetChannel(20);
    EXPECT_EQ(c20.bank, 0);
    EXPECT_EQ(c20.presetIndex, 0);
    EXPECT_EQ(c20.volume, 100);
    EXPECT_EQ(synth.GetChannel(9).bank, 128);
    EXPECT_EQ(synth.GetChannel(9).presetIndex, -1);
    synth.NoteOn(9, 36, 100);
    synth.NoteOn(64, 60, 100);
    synth.NoteOn(-1, 60, 100);
    synth.Controller(99, 7, 10);
    synth.PitchBend(-5, 0, 0);
    Apply(synth);
    EXPECT_EQ(synth.FirstActiveVoice(), -1);
    synth.NoteOn(20, 60, 100);
    Apply(synth);
    EXPECT_EQ(ActiveVoices(synth).size(), 1u);

    synth.Reset();
    Apply(synth);
    EXPECT_EQ(synth.FirstActiveVoice(), -1);
    EXPECT_EQ(synth.GetChannel(0).presetIndex, 0);
}

TEST(Sf2SynthTest, PitchBendUsesTheMsb) {
    Sf2Synth synth(SineFile(), 44100, 8);
    synth.NoteOn(0, 60, 100);
    synth.PitchBend(0, 127, 64);
    Apply(synth);
    const Sf2Voice& v = *ActiveVoices(synth)[0];
    EXPECT_FLOAT_EQ(v.channelPitch, 1.0f);
    synth.PitchBend(0, 0, 0);
    Apply(synth);
    EXPECT_NEAR(v.channelPitch, std::exp2(-2.0 * 64 / 127 / 12), 1e-6);  // about a semitone down
    synth.NoteOn(0, 62, 100);
    Apply(synth);
    EXPECT_EQ(ActiveVoices(synth)[0]->channelPitch, v.channelPitch);  // new notes take the channel's bend
}

TEST(Sf2SynthTest, PanicReturnsOnlyFinishedVoices) {
    Sf2Synth synth(SineFile({Amount(G::releaseVolEnv, -2400)}), 44100, 4);  // 250 ms release
    synth.NoteOn(0, 60, 100);
    synth.NoteOn(0, 64, 100);
    Render(synth, 1024);
    synth.Panic();
    Apply(synth);
    EXPECT_EQ(synth.CountVoices(synth.FirstActiveVoice()), 2);
    synth.NoteOff(0, 60, 0);
    Render(synth, 44100 / 2);
    EXPECT_EQ(synth.CountVoices(synth.FirstActiveVoice()), 2);  // finished, not yet returned
    EXPECT_EQ(synth.SoundingVoiceCount(), 1);
    synth.Panic();
    Apply(synth);
    EXPECT_EQ(synth.CountVoices(synth.FirstActiveVoice()), 1);
    EXPECT_EQ(synth.CountVoices(synth.FirstFreeVoice()), 3);
    EXPECT_EQ(synth.PeakVoiceCount(), 2);
}

TEST(Sf2SynthTest, WhatTheRingsCannotHoldWaitsInOrderAndOnlyNoteStartsAreEverDropped) {
    Sf2Synth::Options options;
    options.commands = 16;
    options.voiceStarts = 4;
    Sf2Synth synth(SineFile(), 44100, 8, options);
    synth.NoteOn(0, 60, 100);
    Apply(synth);
    // The audio thread stalls while the main thread goes on: far more than
    // the rings hold, and more note starts than the backlog takes.
    for (int i = 0; i < 3000; ++i) synth.Controller(0, 7, static_cast<std::uint8_t>(i % 128));
    for (int i = 0; i < 3000; ++i) synth.NoteOn(1, static_cast<std::uint8_t>(30 + i % 60), 100);
    synth.NoteOff(0, 60, 0);
    LogCapture log;
    for (int b = 0; b < 2000; ++b) {
        Render(synth, 64);
        synth.DrainWarnings();
    }
    ASSERT_EQ(log.Lines(LogLevel::Warning).size(), 1u);
    EXPECT_NE(log.Lines(LogLevel::Warning)[0].find("dropped"), std::string::npos);
    int sounding60 = 0;
    for (const Sf2Voice* v : ActiveVoices(synth)) sounding60 += v->channel == 0 && !v->IsFinished();
    EXPECT_EQ(sounding60, 0);  // the note-off arrived
    synth.NoteOn(0, 100, 100);
    Apply(synth);
    EXPECT_EQ(ActiveVoices(synth)[0]->note, 100);
}

TEST(Sf2SynthTest, ASynthesizerNothingRendersDiscardsWhatIsQueuedWithoutWarnings) {
    Sf2Synth::Options options;
    options.commands = 16;
    options.voiceStarts = 4;
    Sf2Synth synth(SineFile(), 44100, 8, options);
    LogCapture log;
    // A silent play: far more notes than the rings and the backlog hold, frame after frame.
    for (int frame = 0; frame < 200; ++frame) {
        for (int i = 0; i < 40; ++i) {
            synth.NoteOn(0, static_cast<std::uint8_t>(30 + i), 100);
            synth.NoteOff(0, static_cast<std::uint8_t>(30 + i), 0);
        }
        synth.DiscardQueued();
        synth.DrainWarnings();
    }
    EXPECT_TRUE(log.Lines(LogLevel::Warning).empty());
    // Rendered again, it plays what comes next and nothing of what was thrown away.
    synth.NoteOn(0, 100, 100);
    Apply(synth);
    ASSERT_EQ(ActiveVoices(synth).size(), 1u);
    EXPECT_EQ(ActiveVoices(synth)[0]->note, 100);
}

TEST(Sf2SynthTest, RealBanksPlayInTune) {
    struct Case {
        const char* path;
        std::uint8_t program;
        std::uint8_t note;
    };
    const Case cases[] = {
        {LUMAVELL_TIMGM6MB_SF2, 0, 57},  {LUMAVELL_TIMGM6MB_SF2, 0, 69}, {LUMAVELL_TIMGM6MB_SF2, 73, 81},
        {LUMAVELL_TIMGM6MB_SF2, 19, 45}, {LUMAVELL_FLUIDR3_SF2, 73, 76}, {LUMAVELL_FLUIDR3_SF2, 19, 57},
        {LUMAVELL_FLUIDR3_SF2, 40, 69},
    };
    std::map<std::string, std::shared_ptr<const Sf2File>> banks;
    LogCapture quiet;
    for (const Case& c : cases) {
        auto& bank = banks[c.path];
        if (!bank) bank = std::make_shared<const Sf2File>(Sf2File::Load(c.path));
        Sf2Synth synth(bank, 44100, 32);
        synth.ProgramChange(0, c.program);
        synth.NoteOn(0, c.note, 100);
        const std::vector<float> out = Render(synth, 16384);
        const double expected = 440.0 * std::exp2((c.note - 69) / 12.0);
        const double measured = MeasureFrequency(out, 44100, expected);
        // Within 17 cents: the banks' own sample tuning, far from a semitone (6 %).
        EXPECT_NEAR(measured / expected, 1.0, 0.01)
            << c.path << " program " << int(c.program) << " note " << int(c.note) << ": " << measured << " Hz";
    }
}

TEST(Sf2SynthTest, FourVoiceGroupsRenderWhatSingleVoicesRender) {
    // Busy traffic on a real bank, once with voices rendered four at a time
    // and once one by one: the same voices, the same samples, only the order
    // of the sums into the buffer differs.
    LogCapture quiet;
    auto bank = std::make_shared<const Sf2File>(Sf2File::Load(LUMAVELL_TIMGM6MB_SF2));
    Sf2Synth::Options single, fours;
    single.groupVoices = false;
    fours.wideGroups = false;
    Sf2Synth grouped(bank, 44100, 48, fours);
    Sf2Synth alone(bank, 44100, 48, single);
    std::mt19937 random(5);
    double peak = 0, worst = 0;
    ASSERT_NO_FATAL_FAILURE(Sf2Test::RenderGroupedAgainstAlone(grouped, alone, random, 400, peak, worst));
    EXPECT_GT(peak, 0.1);
    EXPECT_LT(worst, 1e-5);
}

TEST(Sf2SynthTest, WideGroupsRenderWhatSingleVoicesRender) {
    // The same with a full pool, so that most voices render sixteen at a
    // time, and the rest in a wide group with empty lanes or in fours.
    if (!WideVoiceGroupsAvailable()) GTEST_SKIP() << "this processor has no AVX-512";
    LogCapture quiet;
    auto bank = std::make_shared<const Sf2File>(Sf2File::Load(LUMAVELL_TIMGM6MB_SF2));
    Sf2Synth::Options single;
    single.groupVoices = false;
    for (unsigned seed : {1u, 2u, 3u}) {
        Sf2Synth grouped(bank, 44100, 128);
        Sf2Synth alone(bank, 44100, 128, single);
        std::mt19937 random(seed);
        double peak = 0, worst = 0;
        ASSERT_NO_FATAL_FAILURE(Sf2Test::RenderGroupedAgainstAlone(grouped, alone, random, 1000, peak, worst))
            << "seed " << seed;
        EXPECT_GT(peak, 0.1);
        EXPECT_LT(worst, 1e-5) << "seed " << seed;
    }
}

TEST(Sf2SynthTest, WideGroupsWrapTinyLoopsAndEndSamplesAsSingleVoicesDo) {
    // The lane fixes the wide loop leaves to scalar code: a loop of two
    // frames that a high note steps over several times a frame, and samples
    // that end, a few lanes at a time.
    if (!WideVoiceGroupsAvailable()) GTEST_SKIP() << "this processor has no AVX-512";
    struct Case {
        const char* name;
        int sampleModes;
        int frames;
    };
    for (const Case& c : {Case{"two-frame loop", 1, 640}, Case{"unlooped", 0, 3000}}) {
        Sf2Test::Bank bank = Sf2Test::SineBank({Amount(G::sampleModes, c.sampleModes)});
        bank.samples[0].frames = Sf2Test::Sine(c.frames, 64);
        bank.samples[0].loopStart = 300;
        bank.samples[0].loopEnd = 302;
        auto file = Sf2Test::Load(bank);
        Sf2Synth::Options single;
        single.groupVoices = false;
        Sf2Synth grouped(file, 44100, 32);
        Sf2Synth alone(file, 44100, 32, single);
        std::vector<float> a(2 * 300), b(2 * 300);
        for (int round = 0; round < 6; ++round) {
            // Notes from far below to far above the root, started a few at
            // a time so that they reach their ends on different frames.
            for (int k = 0; k < 4; ++k) {
                const auto note = static_cast<std::uint8_t>(20 + 25 * k + 3 * round);
                grouped.NoteOn(k, note, 100);
                alone.NoteOn(k, note, 100);
            }
            std::fill(a.begin(), a.end(), 0.0f);
            std::fill(b.begin(), b.end(), 0.0f);
            grouped.Process(a);
            alone.Process(b);
            for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-5) << c.name << ", round " << round;
            ASSERT_NO_FATAL_FAILURE(Sf2Test::ExpectSameVoices(grouped, alone, round)) << c.name;
        }
    }
}

TEST(Sf2SynthTest, EveryResonanceAFileCanHoldStaysWithinFullScaleAndKillsNoVoice) {
    // A full-scale sine (689 Hz) at full velocity and the game's master
    // volume, filtered at its own frequency and two octaves above it.
    LogCapture log;
    for (int cutoff : {7670, 10070}) {
        for (int resonance = 0; resonance <= 960; resonance += 60) {
            Sf2Test::Bank bank = Sf2Test::SineBank(
                {Amount(G::initialFilterFc, cutoff), Amount(G::initialFilterQ, resonance)});
            bank.samples[0].frames = Sf2Test::Sine(64 * 40, 64, 1.0);
            Sf2Synth synth(Sf2Test::Load(bank), 44100, 8);
            synth.SetVolume(-8);
            synth.NoteOn(0, 60, 127);
            double peak = 0;
            for (int b = 0; b < 8; ++b) {
                for (float x : Render(synth, 11025)) peak = std::max(peak, std::fabs(static_cast<double>(x)));
            }
            const std::string at = std::to_string(cutoff) + " cents, " + std::to_string(resonance / 10) + " dB";
            EXPECT_LE(peak, 1.0) << at;
            EXPECT_EQ(synth.SoundingVoiceCount(), 1) << at;
            synth.DrainWarnings();
        }
    }
    EXPECT_TRUE(log.Lines(LogLevel::Warning).empty());
}
