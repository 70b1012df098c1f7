// One sequence's preview strip against a synthesizer that records what it is
// sent: notes start and end on time, a note shorter than a frame sounds once,
// a muted strip still shows and counts its notes, and what it did not sound
// it does not end (so another sequence's note on the same key plays on).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/songselect/PreviewTrack.h"
#include "music/MidiFixture.h"
#include "music/NoteSequenceCollection.h"

namespace {

using Lumavell::Levels::SongSelect::PreviewLayout;
using Lumavell::Levels::SongSelect::PreviewTrack;
namespace Engine = Lumavell::Engine;
using Sequence = Dozud::V3::NoteSequenceCollection::Sequence;
using Note = Dozud::V3::NoteSequenceCollection::Note;

struct RecordingSynth final : Dozud::V3::IMidiSynth {
    std::vector<std::string> sent;
    void NoteOff(int c, std::uint8_t n, std::uint8_t) override {
        sent.push_back("off " + std::to_string(c) + " " + std::to_string(n));
    }
    void NoteOn(int c, std::uint8_t n, std::uint8_t v) override {
        sent.push_back("on " + std::to_string(c) + " " + std::to_string(n) + " " + std::to_string(v));
    }
    void Controller(int, std::uint8_t, std::uint8_t) override {}
    void ProgramChange(int, std::uint8_t) override {}
    void PitchBend(int, std::uint8_t, std::uint8_t) override {}
    void Reset() override {}
    void SetVolume(float) override {}
    void Process(std::span<float>) override {}
};

Sequence MakeSequence(int channel, std::initializer_list<std::array<int, 3>> notes) {
    Sequence s;
    s.channel = static_cast<std::uint8_t>(channel);
    for (const auto& [start, end, key] : notes) {
        Note n;
        n.start = start;
        n.end = end;
        n.duration = end - start;
        n.channel = s.channel;
        n.note = static_cast<std::uint8_t>(key);
        n.velocity = 90;
        s.notes.push_back(n);
    }
    return s;
}

const PreviewLayout LAYOUT{960, 600, 5};
const Engine::Color START{1, 0, 0, 0}, END{0, 0, 1, 1};

int ActiveBars(const Engine::Node& strip) {
    int n = 0;
    for (const auto& c : strip.Children()) n += c->Active() ? 1 : 0;
    return n;
}

TEST(SynthPreviewTrack, StartsAndEndsNotesOnTimeAndShowsOnlyTheLookAhead) {
    const Sequence seq = MakeSequence(3, {{0, 480, 60}, {480, 490, 62}, {2000, 2480, 64}});
    Engine::Node strip;
    PreviewTrack track;
    RecordingSynth synth;
    auto step = [&](float t) { track.Step(seq, t, LAYOUT, strip, synth, false, START, END); };

    step(0);
    EXPECT_EQ(synth.sent, (std::vector<std::string>{"on 3 60 90"}));
    EXPECT_EQ(ActiveBars(strip), 2) << "the third note is beyond the look-ahead";
    EXPECT_EQ(track.noteOnCount, 1);
    // The second note lies 480 ticks ahead: half the look-ahead, half the width to the left.
    const auto& second = track.notes[1];
    EXPECT_FLOAT_EQ(second.rect->rect.anchoredPosition.x, -300);
    EXPECT_FLOAT_EQ(second.rect->rect.anchoredPosition.y, -5 * (62 % 12));
    EXPECT_FLOAT_EQ(second.image->color.a, 0.5f);

    synth.sent.clear();
    step(500);  // the second note (480-490) began and ended within this frame
    EXPECT_EQ(synth.sent, (std::vector<std::string>{"off 3 60", "on 3 62 90", "off 3 62"}));
    EXPECT_EQ(track.noteOnCount, 2);
    EXPECT_EQ(track.notesFreeStartIndex, 0);

    synth.sent.clear();
    step(1100);
    EXPECT_EQ(track.notesFreeStartIndex, 1);
    EXPECT_EQ(strip.ChildCount(), 2u) << "a freed bar is used again";
    step(2480);
    EXPECT_EQ(synth.sent, (std::vector<std::string>{"on 3 64 90", "off 3 64"}));
    EXPECT_EQ(track.noteOnCount, 3);
    EXPECT_EQ(ActiveBars(strip), 0);
}

TEST(SynthPreviewTrack, AMutedStripCountsItsNotesButNeitherStartsNorEndsThem) {
    const Sequence seq = MakeSequence(0, {{0, 100, 60}, {200, 300, 60}});
    Engine::Node strip;
    PreviewTrack track;
    RecordingSynth synth;
    track.Step(seq, 0, LAYOUT, strip, synth, true, START, END);
    EXPECT_EQ(ActiveBars(strip), 2);
    // Unmuted halfway through the first note: that note was never heard, so
    // its end must not cut the same key sounding for another sequence.
    track.Step(seq, 150, LAYOUT, strip, synth, false, START, END);
    track.Step(seq, 250, LAYOUT, strip, synth, false, START, END);
    // Muted halfway through the second: it was heard, so it is ended.
    track.Step(seq, 350, LAYOUT, strip, synth, true, START, END);
    EXPECT_EQ(synth.sent, (std::vector<std::string>{"on 0 60 90", "off 0 60"}));
    EXPECT_EQ(track.noteOnCount, 2);
}

TEST(SynthPreviewTrack, ResetStartsOverWithEveryBarHidden) {
    const Sequence seq = MakeSequence(0, {{0, 100, 60}, {50, 900, 61}});
    Engine::Node strip;
    PreviewTrack track;
    RecordingSynth synth;
    track.Step(seq, 60, LAYOUT, strip, synth, false, START, END);
    track.Reset();
    EXPECT_EQ(ActiveBars(strip), 0);
    EXPECT_EQ(track.noteOnCount, 0);
    synth.sent.clear();
    track.Step(seq, 0, LAYOUT, strip, synth, false, START, END);
    EXPECT_EQ(synth.sent, (std::vector<std::string>{"on 0 60 90"}));
}

}  // namespace
