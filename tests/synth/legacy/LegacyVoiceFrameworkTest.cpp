/*
 * Sends raw MIDI events through a MidiMix into groups of voices and reads the voices' public state
 * back, then checks components, the keymap mixer and the lookup tables on their own. In the mix
 * tests the order is fixed: SynthConfig::Init first, then the groups go into Synths, then
 * mix.Init, and only then events or Process. SynthConfig is set through a static call, so each mix
 * test sets it anew and does not rely on the test before it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "synth/legacy/voice/KeymapMixer.h"
#include "synth/legacy/voice/MidiMix.h"
#include "synth/legacy/voice/Oscillators.h"
#include "synth/legacy/voice/SynthConfig.h"

using namespace Dozud;
using namespace Dozud::Synth;

namespace {

// Counts how often it really computes a sample.
class CountingComponent : public MidiComponent {
public:
    int computed = 0;
    bool IsFinished() override { return !IsOn; }

protected:
    // Returns the new count, so the sample value also tells how often it was computed.
    double RenderSample(bool) override { return ++computed; }
};

// The low half of the status byte is the channel and the high half the message kind: 0x91 is a
// note-on for channel 1, 0x81 its note-off.
MidiEvent NoteEvent(std::uint8_t status, int note, int velocity, int tick = 0, int track = 0) {
    MidiEvent e;
    e.StatusByte = status;
    e.DataByte1 = static_cast<std::uint8_t>(note);
    e.DataByte2 = static_cast<std::uint8_t>(velocity);
    e.Tick = tick;
    e.Track = track;
    return e;
}

// The factory builds a new generator for each voice, so voices never share oscillator state. A
// negative polyphony asks for a fixed pool: Group(-2) still has two voices after a third note.
std::shared_ptr<MidiSynth> Group(int polyphony) {
    return std::make_shared<MidiSynth>([] { return std::make_shared<MidiVoice>(std::make_shared<SineGenerator>()); },
                                       polyphony);
}

int SoundingVoices(const MidiSynth& group) {
    int n = 0;
    for (auto& v : group.Voices) n += v->IsOn ? 1 : 0;
    return n;
}

}  // namespace

// Render must compute on the first call and again only when the flag differs from the last call:
// true, true, false gives two computations.
TEST(LegacyComponent, RenderComputesOncePerFlag) {
    CountingComponent c;
    c.Render(true);
    c.Render(true);
    EXPECT_EQ(c.computed, 1);
    c.Render(false);
    EXPECT_EQ(c.computed, 2);
}

TEST(LegacyMidiMix, GroupsAnswerOnlyTheirChannelsAndSustainHoldsNotes) {
    SynthConfig::Init(1000, 16);
    MidiMix mix;
    auto a = Group(-4), b = Group(-4);
    a->Channel = MidiChannels::Of(0);
    b->Channel = MidiChannels::Of(1);
    mix.Synths = {a, b};
    mix.Init(1000);

    mix.MidiEventHandler(NoteEvent(0x90, 60, 100));
    EXPECT_EQ(SoundingVoices(*a), 1);
    EXPECT_EQ(SoundingVoices(*b), 0);
    // A controller for channel 1 reaches only the group on channel 1.
    mix.MidiEventHandler(NoteEvent(0xB1, 64, 127));
    EXPECT_FALSE(a->Sustain);
    EXPECT_TRUE(b->Sustain);

    mix.MidiEventHandler(NoteEvent(0x91, 62, 100));
    mix.MidiEventHandler(NoteEvent(0x91, 64, 100));
    // With the pedal of channel 1 down, both note-offs only move the voices to SustainedVoices;
    // they stay on until controller 64 falls to 0.
    mix.MidiEventHandler(NoteEvent(0x81, 62, 0));
    mix.MidiEventHandler(NoteEvent(0x81, 64, 0));
    EXPECT_EQ(SoundingVoices(*b), 2);
    EXPECT_EQ(b->SustainedVoices.size(), 2u);
    mix.MidiEventHandler(NoteEvent(0xB1, 64, 0));
    EXPECT_EQ(SoundingVoices(*b), 0);
    EXPECT_TRUE(b->SustainedVoices.empty());
}

// Age is judged by the event's tick, not by arrival: note 62 comes second but carries tick 5,
// against 10 for note 60. Its note-off at tick 12 does not make it younger.
TEST(LegacyMidiMix, FixedPoolStealsTheOldestVoiceWhichForgetsItsSustain) {
    SynthConfig::Init(1000, 16);
    MidiMix mix;
    auto g = Group(-2);
    mix.Synths = {g};
    mix.Init(1000);
    mix.MidiEventHandler(NoteEvent(0xB0, 64, 127));
    mix.MidiEventHandler(NoteEvent(0x90, 60, 100, 10));
    mix.MidiEventHandler(NoteEvent(0x90, 62, 100, 5));
    mix.MidiEventHandler(NoteEvent(0x80, 62, 0, 12));  // held by the pedal
    mix.MidiEventHandler(NoteEvent(0x90, 64, 100, 20));
    ASSERT_EQ(g->Voices.size(), 2u);
    // The voice of tick 5 (note 62) was taken; it is no longer held.
    EXPECT_EQ(g->Voices[1]->Note, 64);
    EXPECT_FALSE(g->Voices[1]->Sustained);
    EXPECT_TRUE(g->SustainedVoices.empty());
    // If the stolen voice were still listed as sustained, this pedal-up would switch off note 64,
    // whose key is still down.
    mix.MidiEventHandler(NoteEvent(0xB0, 64, 0));
    EXPECT_TRUE(g->Voices[1]->IsOn);  // lifting the pedal does not end the new note
}

TEST(LegacyMidiMix, PanFollowsTheKeyAcrossTheGroupWidth) {
    SynthConfig::Init(1000, 16);
    MidiMix mix;
    auto g = Group(-1);
    mix.Synths = {g};
    mix.Init(1000);
    mix.MidiEventHandler(NoteEvent(0x90, 69, 127));
    EXPECT_DOUBLE_EQ(g->Voices[0]->Pan, 0);
    EXPECT_NEAR(g->Voices[0]->LeftGain, g->Voices[0]->RightGain, 1e-12);
    // The pool holds one voice, so this note reuses Voices[0]. Key 69 is the centre, and (127 -
    // 69) / 128 = 0.453125.
    mix.MidiEventHandler(NoteEvent(0x90, 127, 127, 1));
    EXPECT_DOUBLE_EQ(g->Voices[0]->Pan, 0.453125);
}

TEST(LegacyMidiMix, NewNoteRendersInTheSameBufferAndLengthIsChecked) {
    SynthConfig::Init(1000, 8);
    MidiMix mix;
    mix.Synths = {Group(-2)};
    mix.Init(1000);
    // A buffer of 8 frames in stereo takes 16 floats; the 10 floats tried below are refused.
    std::vector<float> out(16, 0.0f);
    mix.Process(out);
    mix.MidiEventHandler(NoteEvent(0x90, 81, 127));
    mix.Process(out);
    float energy = 0;
    // Squares keep positive and negative samples from cancelling out.
    for (float s : out) energy += s * s;
    EXPECT_GT(energy, 0.0f);
    std::vector<float> wrong(10);
    EXPECT_THROW(mix.Process(wrong), std::invalid_argument);
}

TEST(LegacyKeymapMixer, KeyWithoutSourceIsSilentAndFinished) {
    KeymapMixer map;
    map.Sources[60] = std::make_shared<SineGenerator>();
    map.Init(1000);
    map.NoteOn(61, 100);
    EXPECT_TRUE(map.IsFinished());
    EXPECT_EQ(map.Render(true), 0.0);
    // The same mixer must recover after an unmapped key.
    map.NoteOn(60, 100);
    EXPECT_FALSE(map.IsFinished());
}

TEST(LegacySynthTable, LookupsClampTheirIndex) {
    EXPECT_DOUBLE_EQ(SynthTable::NoteFreq(69), 440.0);
    EXPECT_DOUBLE_EQ(SynthTable::NoteFreq(300), SynthTable::Note2Freq()[127]);
    EXPECT_DOUBLE_EQ(SynthTable::VelocityGain(-5), 0.0);
    EXPECT_DOUBLE_EQ(SynthTable::CentPitch(5000), SynthTable::Cent2Pitc()[255]);
    // Velocity 64 gives (64 / 127) to the power of about 2.602, a gain near 0.168.
    EXPECT_NEAR(SynthTable::Velc2Gain()[64], std::pow(64.0 / 127, 2 * std::log10(20.0)), 1e-12);
}
