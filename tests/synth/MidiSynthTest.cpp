/*
 * Checks a synthesizer mainly by its sound: the tests send MIDI calls, render stereo buffers and
 * measure the pitch or the peak of a channel. Others walk the lists of active and free voices
 * after rendering, to see that notes take and return them as they should. Warnings about dropped
 * notes are looked for in the log after an explicit drain. The envelope test needs no synthesizer
 * and steps an envelope directly.
 */
#include "synth/MidiSynth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/LogCapture.h"
#include "toolkit/Log.h"

using Dozud::V3::MidiSynth;
using Lumavell::Testing::LogCapture;

namespace {

constexpr float kRate = 48000;

// Renders `frames` stereo frames in buffers of 256 frames.
std::vector<float> Render(MidiSynth& synth, std::size_t frames) {
    std::vector<float> out(frames * 2);
    std::vector<float> buffer(512);
    // Process always gets a full buffer, so the synthesizer may run further than asked: for 300
    // frames it renders 512, and just 44 of the second 256 are copied.
    for (std::size_t done = 0; done < frames; done += 256) {
        synth.Process(buffer);
        const std::size_t n = std::min<std::size_t>(256, frames - done);
        std::copy_n(buffer.begin(), n * 2, out.begin() + static_cast<std::ptrdiff_t>(done * 2));
    }
    return out;
}

// Frequency of one channel from its rising zero crossings.
double MeasureFrequency(const std::vector<float>& stereo, int channel, float rate) {
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t f = 1; f < stereo.size() / 2; ++f) {
        const float a = stereo[2 * (f - 1) + channel];
        const float b = stereo[2 * f + channel];
        if (a < 0 && b >= 0) {
            // Places the crossing between the two samples on a straight line: from -1 to 3 it lies
            // a quarter of a frame after the first. Whole frames would be too coarse for the
            // tolerances used below.
            const double t = (f - 1 + a / (a - b)) / rate;
            if (first < 0) first = t;
            last = t;
            ++crossings;
        }
    }
    // There is one period fewer than crossings, so 441 crossings span 440 periods. Fewer than two
    // give 0, which also covers silence.
    return crossings > 1 ? (crossings - 1) / (last - first) : 0;
}

float Peak(const std::vector<float>& stereo, int channel) {
    float peak = 0;
    for (std::size_t f = 0; f < stereo.size() / 2; ++f) peak = std::max(peak, std::abs(stereo[2 * f + channel]));
    return peak;
}

}  // namespace

TEST(MidiSynthTest, NotesSoundAtTheirPitchAndBendMovesThem) {
    // The expected bend is (2 * bendMsb - 128) / 127 semitones: 64 is the centre, 0 gives about
    // -1.008 and 127 about +0.992.
    struct Case {
        std::uint8_t note, bendMsb;
        double hz;
    } cases[] = {
        {69, 64, 440.0},
        {60, 64, 261.6256},
        {81, 64, 880.0},
        {69, 0, 440.0 * std::pow(2.0, -128.0 / 127.0 / 12.0)},
        {69, 127, 440.0 * std::pow(2.0, 126.0 / 127.0 / 12.0)},
    };
    for (const Case& c : cases) {
        MidiSynth synth(kRate, 8);
        synth.PitchBend(0, 0, c.bendMsb);
        synth.NoteOn(0, c.note, 100);
        const auto out = Render(synth, static_cast<std::size_t>(kRate));
        EXPECT_NEAR(MeasureFrequency(out, 0, kRate), c.hz, 0.05)
            << "note " << int(c.note) << " bend " << int(c.bendMsb);
    }
}

TEST(MidiSynthTest, LongNotesKeepTheirPitch) {
    MidiSynth synth(kRate, 1);
    synth.NoteOn(0, 69, 100);
    // Five minutes are rendered and thrown away, so that an error in the phase or time that grows
    // as the note goes on would show in the second measured next.
    Render(synth, static_cast<std::size_t>(kRate * 300));
    const auto tail = Render(synth, static_cast<std::size_t>(kRate));
    EXPECT_NEAR(MeasureFrequency(tail, 0, kRate), 440.0, 0.05);
}

TEST(MidiSynthTest, GainFollowsVolumeExpressionPanVelocityAndMasterDecibels) {
    // Reference: volume 100, expression 127, centre pan, velocity 127, 0 dB.
    MidiSynth reference(kRate, 1);
    reference.NoteOn(0, 69, 127);
    const auto ref = Render(reference, 48000);
    const float refLeft = Peak(ref, 0);
    // Every result below is divided by this peak, so a silent reference must stop the test.
    ASSERT_GT(refLeft, 0.1f);

    struct Case {
        const char* name;
        std::uint8_t controller, value, velocity;
        float volumeDb;
        double left, right;  // expected peak relative to the reference's left peak
    } cases[] = {
        {"master -6.02 dB halves", 0, 0, 127, -6.0206f, 0.5, 0.5},
        {"master +20 dB is ten times", 0, 0, 127, 20, 10, 10},
        {"velocity is linear", 0, 0, 64, 0, 64.0 / 127, 64.0 / 127},
        {"volume 127 is squared", 7, 127, 127, 0, std::pow(127.0 / 100, 2), std::pow(127.0 / 100, 2)},
        {"expression 0 silences", 11, 0, 127, 0, 0, 0},
        {"pan 0 is left only", 10, 0, 127, 0, 1 / std::cos(64 / 127.0 * M_PI / 2), 0},
        {"pan 127 is right only", 10, 127, 127, 0, 0, 1 / std::cos(64 / 127.0 * M_PI / 2)},
    };
    // Pan 64 of 127 lies a little right of the middle, so at centre the right channel is about
    // 1.012 times the left.
    const double centreRightOverLeft = std::sin(64 / 127.0 * M_PI / 2) / std::cos(64 / 127.0 * M_PI / 2);
    for (const Case& c : cases) {
        MidiSynth synth(kRate, 1);
        synth.SetVolume(c.volumeDb);
        // Controller 0 in the table stands for sending none, so that the defaults apply.
        if (c.controller) synth.Controller(0, c.controller, c.value);
        synth.NoteOn(0, 69, c.velocity);
        const auto out = Render(synth, 48000);
        // The pan cases give the right channel relative to the reference's left peak already; the
        // others list a plain gain, which needs the centre ratio. A hard pan has gain 1 against
        // about 0.703 at centre, hence about 1.42.
        const double expectRight = c.controller == 10 ? c.right : c.right * centreRightOverLeft;
        // The tolerance is absolute for small values and relative above 1, so a gain of ten may be
        // off by 0.01.
        EXPECT_NEAR(Peak(out, 0) / refLeft, c.left, 1e-3 * std::max(1.0, c.left)) << c.name;
        EXPECT_NEAR(Peak(out, 1) / refLeft, expectRight, 1e-3 * std::max(1.0, expectRight)) << c.name;
    }
}

TEST(MidiSynthTest, DrumChannelAndChannelsBeyondSixteenAreSilentAndHarmless) {
    // Channel 9, counted from zero, is the drum channel; the others lie outside 0 to 15. The pool
    // has four voices, so the silence cannot come from a shortage.
    for (int channel : {9, 16, 63, -1, 1000}) {
        MidiSynth synth(kRate, 4);
        synth.Controller(channel, 7, 127);
        synth.PitchBend(channel, 0, 127);
        synth.NoteOn(channel, 69, 100);
        const auto out = Render(synth, 4800);
        EXPECT_EQ(Peak(out, 0) + Peak(out, 1), 0.0f) << "channel " << channel;
        EXPECT_EQ(synth.ActiveVoiceCount(), 0) << "channel " << channel;
    }
}

TEST(MidiSynthTest, DataBytesAboveSevenBitsAreClamped) {
    MidiSynth synth(kRate, 2);
    // Pan 200 has to act as 127, hard right, which is why the right channel is the one measured.
    synth.Controller(0, 10, 200);
    synth.PitchBend(0, 255, 255);
    synth.NoteOn(0, 250, 255);
    const auto out = Render(synth, 4800);
    EXPECT_GT(Peak(out, 1), 0.1f);
    EXPECT_LT(Peak(out, 1), 1.0f);
}

TEST(MidiSynthTest, FullPoolDropsTheNoteWithAWarningAndStealsNothing) {
    LogCapture log;
    MidiSynth synth(kRate, 2);
    synth.NoteOn(0, 60, 100);
    synth.NoteOn(0, 64, 100);
    // Both voices are taken, so this note is dropped and the two older ones keep sounding.
    synth.NoteOn(0, 67, 100);
    Render(synth, 256);
    synth.DrainWarnings();
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], "Not enough notes active 2 free 0");
    std::vector<int> notes;
    for (int i = synth.FirstActiveVoice(); i >= 0; i = synth.VoiceAt(i).next) notes.push_back(synth.VoiceAt(i).note);
    // The active list runs from the newest note to the oldest.
    EXPECT_EQ(notes, (std::vector<int>{64, 60}));
}

TEST(MidiSynthTest, ReleasedVoicesReturnToThePoolAfterTheRelease) {
    MidiSynth synth(kRate, 2);
    synth.NoteOn(0, 60, 100);
    synth.NoteOn(0, 62, 100);
    Render(synth, 256);
    EXPECT_EQ(synth.CountVoices(synth.FirstActiveVoice()), 2);
    synth.NoteOn(0, 60, 0);  // velocity 0 releases
    synth.NoteOff(0, 62, 0);
    // 256 frames last about 5.3 ms, less than the release takes, so both voices must still be
    // active. The 20 ms rendered next outlast it.
    Render(synth, 256);
    EXPECT_EQ(synth.CountVoices(synth.FirstActiveVoice()), 2);  // still releasing
    Render(synth, static_cast<std::size_t>(kRate * 0.02));
    EXPECT_EQ(synth.CountVoices(synth.FirstActiveVoice()), 0);
    EXPECT_EQ(synth.CountVoices(synth.FirstFreeVoice()), 2);
    synth.NoteOn(0, 60, 100);
    // A note started just before Reset must leave no voice behind: both are free again after one
    // buffer.
    synth.Reset();
    Render(synth, 256);
    EXPECT_EQ(synth.CountVoices(synth.FirstFreeVoice()), 2);
}

TEST(MidiSynthTest, EnvelopeRisesFallsHoldsAndReleasesFromWhereItIs) {
    MidiSynth::Table table;
    MidiSynth::EnvelopeConfig config;
    config.Reset(table);
    const float g120 = table.volm2Gain[120], g60 = table.volm2Gain[60], g100 = table.volm2Gain[100];
    // Negative, as the gain falls: from g100 the release reaches zero in 10 ms.
    const float releaseRate = -g100 / 0.01f;
    EXPECT_FLOAT_EQ(config.gainsPerSecond[3], releaseRate);

    MidiSynth::Envelope env;
    env.config = &config;
    env.On();
    auto advance = [&](double seconds) {
        // Steps of 1 ms, rounded to the nearest count because a product such as 0.105 * 1000 may
        // fall just short of a whole number.
        for (int i = 0; i < static_cast<int>(std::lround(seconds * 1000)); ++i) env.AdvanceTime(0.001f);
    };
    // The envelope climbs to g120 in 10 ms, so it is halfway after 5; it falls to g60 during the
    // next 100 ms and then settles at g100.
    advance(0.005);
    EXPECT_NEAR(env.gain, g120 / 2, 1e-3);
    advance(0.005 + 0.1);
    EXPECT_NEAR(env.gain, g60, 2e-3);
    advance(0.5 + 1.0);
    EXPECT_EQ(env.stage, 3);
    EXPECT_NEAR(env.gain, g100, 1e-6);  // sustained, exactly at its level

    // Released during the rise: it falls from the gain reached at the release rate.
    env.On();
    advance(0.005);
    const float reached = env.gain;
    env.Off();
    EXPECT_EQ(env.stage, 3);
    // The release keeps its rate and shortens its time instead: from half of g100 it would last 5
    // ms, not 10.
    EXPECT_NEAR(env.duration, reached / -releaseRate, 1e-6);
    env.AdvanceTime(0.001f);
    EXPECT_NEAR(env.gain, reached + releaseRate * 0.001f, 1e-5);
    // Together with the step just taken this covers the whole duration, even where the rounding
    // drops part of a millisecond.
    advance(reached / -releaseRate);
    EXPECT_TRUE(env.isFinished);
    EXPECT_EQ(env.gain, 0.0f);
}

TEST(MidiSynthTest, RejectsImpossibleConstruction) {
    EXPECT_THROW(MidiSynth(0.0f, 4), std::invalid_argument);
    EXPECT_THROW(MidiSynth(kRate, -1), std::invalid_argument);
    // No voices at all is a valid pool, unlike a negative count; the note is simply dropped.
    MidiSynth none(kRate, 0);
    none.NoteOn(0, 60, 100);
    // Filled with ones, so that the zero peak at the end shows Process overwrote the buffer rather
    // than leaving it or adding to it.
    std::vector<float> buffer(64, 1.0f);
    // The dropped note can log a warning, so the echo stays off until the warnings are drained.
    Systemf::Log::SetEcho(false);
    none.Process(buffer);
    none.DrainWarnings();
    Systemf::Log::SetEcho(true);
    EXPECT_EQ(*std::max_element(buffer.begin(), buffer.end()), 0.0f);
}
