/*
 * Checks how a sequencer turns the ticks of a MIDI file into synthesizer calls: timing, tempo,
 * finishing, muting and routing. Each test builds a file in memory, joins a sequencer to a
 * synthesizer that writes down its calls as text, and advances time by hand. Comparing the list of
 * texts checks the order of the calls as well as their data. An advance of zero plays just what is
 * already due, which keeps tests that don't concern timing free of tempo arithmetic.
 */
#include "synth/MidiSequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using Dozud::V3::IMidiSynth;
using Dozud::V3::MidiFile;
using Dozud::V3::MidiSequencer;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A Standard MIDI File from raw track bodies (delta-time/event bytes).
Bytes Smf(std::int16_t ticksPerBeat, const std::vector<Bytes>& tracks) {
    // The header announces six bytes of data and format 1; the track count and the ticks per beat
    // follow, high byte first.
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
    b.push_back(static_cast<std::uint8_t>(tracks.size() >> 8));
    b.push_back(static_cast<std::uint8_t>(tracks.size()));
    b.push_back(static_cast<std::uint8_t>(ticksPerBeat >> 8));
    b.push_back(static_cast<std::uint8_t>(ticksPerBeat));
    for (const Bytes& t : tracks) {
        b.insert(b.end(), {'M', 'T', 'r', 'k'});
        // The track length takes four bytes, high byte first: 300 becomes 0, 0, 1, 44. The body
        // goes in as given, so a test that wants an end-of-track event must supply it.
        for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(t.size() >> shift));
        b.insert(b.end(), t.begin(), t.end());
    }
    return b;
}

// Records every call as text, e.g. "on 0 60 100".
struct RecordingSynth : IMidiSynth {
    std::vector<std::string> calls;
    // A b of -1 means the message has no second value. A real zero is still written, so a note-off
    // reads "off 0 60 0" while a program change reads "pc 0 5".
    void Add(const char* what, int channel, int a, int b = -1) {
        std::string s = std::string(what) + " " + std::to_string(channel) + " " + std::to_string(a);
        if (b >= 0) s += " " + std::to_string(b);
        calls.push_back(s);
    }
    void NoteOff(int c, std::uint8_t n, std::uint8_t v) override { Add("off", c, n, v); }
    void NoteOn(int c, std::uint8_t n, std::uint8_t v) override { Add("on", c, n, v); }
    void Controller(int c, std::uint8_t n, std::uint8_t v) override { Add("cc", c, n, v); }
    void ProgramChange(int c, std::uint8_t p) override { Add("pc", c, p); }
    void PitchBend(int c, std::uint8_t l, std::uint8_t m) override { Add("bend", c, l, m); }
    void ChannelPressure(int c, std::uint8_t v) override { Add("pressure", c, v); }
    void PolyPressure(int c, std::uint8_t n, std::uint8_t v) override { Add("poly", c, n, v); }
    // Reset and volume calls are noted as well, so one made unasked would upset the expected
    // lists.
    void Reset() override { calls.push_back("reset"); }
    void SetVolume(float) override { calls.push_back("volume"); }
    void Process(std::span<float>) override {}
};

using Calls = std::vector<std::string>;

}  // namespace

// At 2 beats per second, 0.5 s is one beat, or 480 ticks. The event exactly on tick 480 must play
// in that advance, and the one on 481 must wait.
TEST(MidiSequencerTest, HalfASecondAtDefaultTempoReachesBeatOneInclusive) {
    // Events at ticks 0, 480 and 481 (delta 480 is 0x83 0x60).
    const MidiFile file(Smf(480, {{0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x01, 0x90, 62, 100}}));
    RecordingSynth synth;
    MidiSequencer seq(file, synth);
    EXPECT_EQ(seq.beatsPerSecond, 2.0f);
    seq.AdvanceTime(0.5f);
    EXPECT_FLOAT_EQ(seq.ticks, 480.0f);
    EXPECT_EQ(synth.calls, (Calls{"on 0 60 100", "off 0 60 0"}));
    EXPECT_FLOAT_EQ(seq.ToSeconds(480), 0.5f);
    EXPECT_FLOAT_EQ(seq.ToTicks(0.25f), 240.0f);
    // Adds 9.6 ticks, which takes the position past 481.
    seq.AdvanceTime(0.01f);
    EXPECT_EQ(synth.calls.back(), "on 0 62 100");

    // Reset starts over without touching the synthesizer.
    seq.Reset();
    synth.calls.clear();
    EXPECT_EQ(seq.ticks, 0.0f);
    // Back at tick 0, the first note is due again, while the later events are not.
    seq.AdvanceTime(0);
    EXPECT_EQ(synth.calls, (Calls{"on 0 60 100"}));
}

// The event carries microseconds per beat, so beats per second are 1 000 000 divided by it. Values
// with the top bit set show that the three bytes must not be read as a signed number, which would
// make time run backwards.
TEST(MidiSequencerTest, TempoIsAnUnsigned24BitNumberAndZeroIsIgnored) {
    struct Case {
        std::uint8_t b0, b1, b2;
        float beatsPerSecond;
    } cases[] = {
        {0x07, 0xA1, 0x20, 2.0f},                // 500 000 us
        {0x0F, 0x42, 0x40, 1.0f},                // 1 000 000 us
        {0x03, 0xD0, 0x90, 4.0f},                // 250 000 us
        {0xFF, 0xFF, 0xFF, 1e6f / 16777215.0f},  // largest, not negative
        {0x80, 0x00, 0x00, 1e6f / 8388608.0f},   // high bit set, not negative
        {0x00, 0x00, 0x00, 2.0f},                // zero keeps the tempo
    };
    for (const Case& c : cases) {
        // The note lies 96 ticks further on, so an advance of zero reaches just the tempo event.
        const MidiFile file(Smf(96, {{0x00, 0xFF, 0x51, 0x03, c.b0, c.b1, c.b2, 0x60, 0x90, 60, 1}}));
        RecordingSynth synth;
        MidiSequencer seq(file, synth);
        seq.AdvanceTime(0);
        EXPECT_FLOAT_EQ(seq.beatsPerSecond, c.beatsPerSecond) << int(c.b0) << " " << int(c.b1) << " " << int(c.b2);
    }

    // The new tempo applies from the next advance on: at 1 beat per second,
    // half a second is 48 ticks at 96 per beat.
    const MidiFile file(Smf(96, {{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40, 0x60, 0x90, 60, 1}}));
    RecordingSynth synth;
    MidiSequencer seq(file, synth);
    // The tempo event on tick 0 is met during this call, yet the whole step still counts at the
    // old tempo: 0.25 s * 2 * 96 = 48.
    seq.AdvanceTime(0.25f);  // 48 ticks at the default tempo
    EXPECT_FLOAT_EQ(seq.ticks, 48.0f);
    // Now 0.5 s * 1 * 96 adds 48 ticks and lands on the note at tick 96.
    seq.AdvanceTime(0.5f);
    EXPECT_FLOAT_EQ(seq.ticks, 96.0f);
    EXPECT_EQ(synth.calls, (Calls{"on 0 60 1"}));
}

// The call that plays the last events leaves isFinished false; the next call finds nothing left
// and sets it. Code that waits for the end must therefore advance once more.
TEST(MidiSequencerTest, ZeroAdvancePlaysDueEventsAndFinishesOneCallAfterTheLast) {
    const MidiFile file(Smf(480, {{0x00, 0xC0, 5, 0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00}}));
    RecordingSynth synth;
    MidiSequencer seq(file, synth);
    seq.AdvanceTime(0);
    EXPECT_EQ(synth.calls, (Calls{"pc 0 5", "on 0 60 100"}));
    EXPECT_FALSE(seq.isFinished);
    seq.AdvanceTime(0);
    EXPECT_TRUE(seq.isFinished);
}

// The track body has no bytes at all, not even an end-of-track event, so the first advance already
// finds nothing to play.
TEST(MidiSequencerTest, AFileOfOneEmptyTrackFinishesAtOnce) {
    const MidiFile file(Smf(480, {{}}));
    RecordingSynth synth;
    MidiSequencer seq(file, synth);
    seq.AdvanceTime(0.1f);
    EXPECT_TRUE(seq.isFinished);
    EXPECT_TRUE(synth.calls.empty());
}

TEST(MidiSequencerTest, MutedSendsEverythingButNotes) {
    // One message of each kind on channel 1, all on tick 0, ending with a system exclusive event
    // that must reach the synthesizer in neither run.
    const MidiFile file(Smf(480, {{0x00, 0x91, 60, 100, 0x00, 0xB1, 7,  90,   0x00, 0xC1, 3, 0x00, 0xE1, 0,    70,
                                   0x00, 0xA1, 60, 50,  0x00, 0xD1, 40, 0x00, 0x81, 60,   0, 0x00, 0xF0, 0x01, 0xF7}}));
    RecordingSynth synth;
    MidiSequencer seq(file, synth);
    seq.isMuted = true;
    seq.AdvanceTime(0);
    EXPECT_EQ(synth.calls, (Calls{"cc 1 7 90", "pc 1 3", "bend 1 0 70", "poly 1 60 50", "pressure 1 40"}));

    // The same file unmuted differs by the note-on and the note-off alone.
    RecordingSynth loud;
    MidiSequencer unmuted(file, loud);
    unmuted.AdvanceTime(0);
    EXPECT_EQ(loud.calls, (Calls{"on 1 60 100", "cc 1 7 90", "pc 1 3", "bend 1 0 70", "poly 1 60 50", "pressure 1 40",
                                 "off 1 60 0"}));
}

TEST(MidiSequencerTest, RoutesCopyOneTracksChannelToAnother) {
    // Tracks 1 and 2 hold the same bytes, so a difference in their calls can come from the route
    // alone. The empty track 0 shows that tracks are numbered from zero and that an empty one
    // keeps its number.
    const Bytes track = {0x00, 0x90, 60, 100, 0x00, 0x91, 61, 100, 0x00, 0xB0, 7, 10};
    const MidiFile file(Smf(480, {{}, track, track}));
    RecordingSynth synth;
    MidiSequencer seq(file, synth);
    // Channel 0 of track 2 is also sent to channel 20. The original call still goes out, directly
    // followed by its copy, and channel 1 of that track is left alone.
    seq.AddRoute(2, 0, 20);
    seq.AdvanceTime(0);
    EXPECT_EQ(synth.calls,
              (Calls{"on 0 60 100", "on 1 61 100", "cc 0 7 10",                                   // track 1
                     "on 0 60 100", "on 20 60 100", "on 1 61 100", "cc 0 7 10", "cc 20 7 10"}));  // track 2

    // A duplicate route dispatches twice.
    RecordingSynth twice;
    MidiSequencer dup(file, twice);
    dup.AddRoute(1, 1, 30);
    dup.AddRoute(1, 1, 30);
    dup.AdvanceTime(0);
    EXPECT_EQ(std::count(twice.calls.begin(), twice.calls.end(), "on 30 61 100"), 2);
}
