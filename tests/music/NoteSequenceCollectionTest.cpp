/*
 * Builds small MIDI files from literal bytes, and reads one installed piece, to pin down how
 * NoteSequenceCollection turns note events into notes grouped by track, channel and program. Build
 * runs the constructor under a log capture and returns the collection with its warnings, so a test
 * can check the notes and the complaints of the same run. Keys reduces the sequences to tuples
 * that one assertion can compare. Each event in the byte lists starts with its delta time, so the
 * tick of an event is the sum of the delta times up to it in its track.
 */
#include "music/NoteSequenceCollection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "MidiFixture.h"
#include "support/LogCapture.h"
#include "toolkit/Log.h"

using Dozud::V3::MidiFile;
using Dozud::V3::NoteSequenceCollection;
using MidiFixture::Bytes;
using MidiFixture::File;
using Note = NoteSequenceCollection::Note;

namespace {

// Collects the warnings the collection logs while it is built.
struct Built {
    std::unique_ptr<NoteSequenceCollection> notes;
    // In the order they were logged; tests pick them by index.
    std::vector<std::string> warnings;
};

// The capture must be open before the constructor runs and be read before it goes out of scope.
// The MidiFile is parsed inside the same capture, so a warning from parsing would count too and
// upset the tests that expect an exact number.
Built Build(const Bytes& bytes) {
    Built built;
    const Lumavell::Testing::LogCapture log;
    built.notes = std::make_unique<NoteSequenceCollection>(std::make_shared<const MidiFile>(bytes));
    built.warnings = log.Lines(Systemf::LogLevel::Warning);
    return built;
}

// One (track, channel, program) tuple per sequence, in the collection's own order, so a comparison
// checks the order as well as the keys.
std::vector<std::tuple<int, int, int>> Keys(const NoteSequenceCollection& notes) {
    std::vector<std::tuple<int, int, int>> keys;
    for (const auto& s : notes.sequences) keys.emplace_back(s.track, s.channel, s.program);
    return keys;
}

TEST(NoteSequenceCollection, PairsNotesAndTimesThemAtTwoBeatsPerSecond) {
    // 480 ticks per beat; a tempo change to 60 BPM does not move nominal seconds.
    const Built b = Build(File(0, 480,
                               {{0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40,  // tempo 1 s per beat
                                 0x87, 0x40, 0x90, 0x3C, 0x64,              // tick 960 note on
                                 0x83, 0x60, 0x90, 0x3C, 0x00}}));          // tick 1440 velocity 0 = off
    ASSERT_EQ(b.notes->sequences.size(), 1u);
    const Note& n = b.notes->sequences[0].notes.at(0);
    // The two-byte delta times carry seven bits per byte: 0x87 0x40 is 7 * 128 + 64 = 960, and
    // 0x83 0x60 is 3 * 128 + 96 = 480, which puts the end at 1440.
    EXPECT_EQ(n.start, 960);
    EXPECT_EQ(n.end, 1440);
    EXPECT_EQ(n.duration, 480);
    // Tick 960 is beat 2 at 480 ticks per beat, so 1.0 s at two beats per second, and tick 1440 is
    // beat 3, so 1.5 s. Had the tempo event of one second per beat counted, the start would be 2.0
    // s.
    EXPECT_FLOAT_EQ(n.startSeconds, 1.0f);
    EXPECT_FLOAT_EQ(n.endSeconds, 1.5f);
    EXPECT_FLOAT_EQ(n.durationSeconds, 0.5f);
    EXPECT_EQ(n.note, 0x3C);
    EXPECT_EQ(n.velocity, 0x64);
    EXPECT_EQ(b.notes->start, 960);
    EXPECT_EQ(b.notes->end, 1440);
    EXPECT_EQ(b.notes->noteCount, 1);
    EXPECT_TRUE(b.warnings.empty());
}

TEST(NoteSequenceCollection, ClosesOverlappingNotesOfOneKeyLastStartedFirst) {
    const Built b = Build(File(0, 96,
                               {{0x00, 0x90, 0x3C, 0x40, 0x0A, 0x90, 0x3C, 0x40,      // on at 0, on at 10
                                 0x0A, 0x80, 0x3C, 0x00, 0x0A, 0x80, 0x3C, 0x00}}));  // off at 20, off at 30
    const auto& notes = b.notes->sequences.at(0).notes;
    // The off at 20 takes the note begun at 10, the most recent one still open, which leaves the
    // off at 30 for the note begun at 0.
    EXPECT_EQ(notes[0].end, 30);
    EXPECT_EQ(notes[1].end, 20);
}

TEST(NoteSequenceCollection, NotesLeftOpenUnderAClosedOneKeepZeroEndAndDuration) {
    // Three notes of one key pile up; one off closes the last, the other two stay open.
    const Built b = Build(File(
        0, 96, {{0x00, 0x90, 0x3C, 0x40, 0x0A, 0x90, 0x3C, 0x40, 0x0A, 0x90, 0x3C, 0x40, 0x0A, 0x80, 0x3C, 0x00}}));
    const auto& notes = b.notes->sequences.at(0).notes;
    ASSERT_EQ(notes.size(), 3u);
    // The notes begun at 0 and 10 never get an off. A zero end marks a note as open, so the second
    // one has an end before its start, and code that measures lengths has to test for that.
    for (int i : {0, 1}) {
        EXPECT_EQ(notes[i].end, 0) << i;
        EXPECT_EQ(notes[i].duration, 0) << i;
        EXPECT_EQ(notes[i].endSeconds, 0.0f) << i;
    }
    EXPECT_EQ(notes[2].end, 30);
    EXPECT_EQ(notes[2].duration, 10);
    EXPECT_EQ(b.warnings.size(), 2u);  // one "never off" per open note
}

TEST(NoteSequenceCollection, ANoteOffNeverClosesANoteBegunAtItsTick) {
    // After an on at 0, an off and an on at 96 in either order close the first note.
    for (const Bytes& atTick96 : {Bytes{0x60, 0x80, 0x3C, 0x00, 0x00, 0x90, 0x3C, 0x40},
                                  Bytes{0x60, 0x90, 0x3C, 0x40, 0x00, 0x80, 0x3C, 0x00}}) {
        // Both orders start with delta 0x60, tick 96. When the on comes first, closing the last
        // started note would pick the one just begun; the rule on equal ticks passes over it and
        // closes the note from tick 0.
        Bytes events{0x00, 0x90, 0x3C, 0x40};
        events.insert(events.end(), atTick96.begin(), atTick96.end());
        events.insert(events.end(), {0x10, 0x80, 0x3C, 0x00});
        const Built b = Build(File(0, 96, {events}));
        const auto& notes = b.notes->sequences.at(0).notes;
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0].end, 96);
        EXPECT_EQ(notes[1].start, 96);
        // The last off has delta 0x10, so it ends the second note at 96 + 16 = 112 in both orders.
        EXPECT_EQ(notes[1].end, 112);
    }
    // A lone zero-length note stays open and is reported by both warnings.
    const Built lone = Build(File(0, 96, {{0x05, 0x90, 0x3C, 0x40, 0x00, 0x80, 0x3C, 0x00}}));
    EXPECT_EQ(lone.notes->sequences.at(0).notes[0].end, 0);
    // An open note adds nothing to the end of its sequence, which therefore stays 0 although the
    // note starts at 5.
    EXPECT_EQ(lone.notes->sequences[0].end, 0);
    ASSERT_EQ(lone.warnings.size(), 2u);
    // The off at tick 5 finds no note it may close, which gives the first warning; the note is
    // then still open when all events are read, which gives the second.
    EXPECT_EQ(lone.warnings[0], "Cannot find the note to turn off: 60 seq 0 tr 0 ch 0 prog 0 tick 5");
    EXPECT_EQ(lone.warnings[1], "Note is never off: 60 tr 0 ch 0 start 5 seq 0 tr 0 ch 0 prog 0");
}

TEST(NoteSequenceCollection, AProgramChangeSplitsSequencesAndStrandsAnOpenNote) {
    const Built b = Build(File(0, 96,
                               {{0x00, 0x92, 0x3C, 0x40,  // program 0
                                 0x10, 0xC2, 0x05,        // program 5
                                 0x10, 0x82, 0x3C, 0x00,  // off goes to program 5
                                 0x00, 0x92, 0x3E, 0x40, 0x10, 0x82, 0x3E, 0x00}}));
    EXPECT_EQ(Keys(*b.notes), (std::vector<std::tuple<int, int, int>>{{0, 2, 0}, {0, 2, 5}}));
    // The off at tick 32 is looked up under the program in force at that moment, 5, so it can't
    // reach the note begun under program 0.
    EXPECT_EQ(b.notes->sequences[0].notes[0].end, 0);
    EXPECT_EQ(b.notes->sequences[1].notes[0].end, 48);
    EXPECT_EQ(b.notes->programGroups, (std::vector<std::uint8_t>{0, 5}));
    // An index into programGroups: entry 1 there is program 5.
    EXPECT_EQ(b.notes->sequences[1].programGroup, 1);
    ASSERT_EQ(b.warnings.size(), 2u);
    EXPECT_EQ(b.warnings[0], "Cannot find the note to turn off: 60 seq 0 tr 0 ch 2 prog 5 tick 32");
}

TEST(NoteSequenceCollection, AProgramChangeAtTheNoteOnTickAppliesInFileOrder) {
    // Program change then note-on at tick 0, on another track than the tempo map.
    const Built b = Build(
        File(1, 96, {{0x00, 0xFF, 0x2F, 0x00}, {0x00, 0xC0, 0x18, 0x00, 0x90, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x00}}));
    // Program 24 is 0x18. Handling the note before the program change of the same tick would give
    // {1, 0, 0} instead.
    EXPECT_EQ(Keys(*b.notes), (std::vector<std::tuple<int, int, int>>{{1, 0, 24}}));
}

TEST(NoteSequenceCollection, NumbersTracksChannelsAndProgramsByFirstAppearance) {
    const Bytes note0{0x00, 0x90, 0x3C, 0x40, 0x10, 0x80, 0x3C, 0x00};
    const Built b = Build(File(1, 96,
                               {{0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xB0, 0x07, 0x64},  // tempo only
                                note0,
                                {0x00, 0xC9, 0x10, 0x00, 0x99, 0x24, 0x40, 0x10, 0x89, 0x24, 0x00, 0x00, 0x90, 0x3C,
                                 0x40, 0x10, 0x80, 0x3C, 0x00}}));
    // Track 0 has no notes and so no sequence. In track 2 the channel 9 note starts at tick 0 and
    // the channel 0 note at tick 16, yet channel 0 is listed first: the sequences follow track and
    // channel, not start time.
    EXPECT_EQ(Keys(*b.notes), (std::vector<std::tuple<int, int, int>>{{1, 0, 0}, {2, 0, 0}, {2, 9, 16}}));
    EXPECT_EQ(b.notes->trackGroups, (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(b.notes->channelGroups, (std::vector<std::uint8_t>{0, 9}));
    EXPECT_EQ(b.notes->programGroups, (std::vector<std::uint8_t>{0, 16}));
    const auto& s = b.notes->sequences;
    // Groups are positions in the lists above, not the raw numbers: track 1 is group 0, and track
    // 2 is group 1.
    EXPECT_EQ(s[0].trackGroup, 0);
    EXPECT_EQ(s[1].channelGroup, 0);  // tracks 1 and 2 share channel 0's group
    EXPECT_EQ(s[2].trackGroup, 1);
    EXPECT_EQ(s[2].channelGroup, 1);
    EXPECT_EQ(b.notes->noteCount, 3);
    EXPECT_EQ(b.notes->start, 0);
    // The last note starts at tick 16, where the channel 9 note ends, and lasts 16 ticks.
    EXPECT_EQ(b.notes->end, 32);
}

TEST(NoteSequenceCollection, AFileWithoutNotesHasNoSequences) {
    const Built b = Build(
        File(0, 96,
             {{0x00, 0xFF, 0x03, 0x01, 'x', 0x00, 0xF0, 0x01, 0xF7, 0x00, 0xB3, 0x07, 0x40, 0x00, 0xFF, 0x2F, 0x00}}));
    EXPECT_TRUE(b.notes->sequences.empty());
    // With no notes both bounds are -1, which keeps an empty piece apart from one that starts at
    // tick 0.
    EXPECT_EQ(b.notes->start, -1);
    EXPECT_EQ(b.notes->end, -1);
    EXPECT_EQ(b.notes->noteCount, 0);
    EXPECT_TRUE(b.notes->trackGroups.empty());
    EXPECT_TRUE(b.notes->channelGroups.empty());
    EXPECT_TRUE(b.notes->programGroups.empty());
}

TEST(NoteSequenceCollection, NotesKeepTheirAddressesWhenTheCollectionMoves) {
    auto file = std::make_shared<const MidiFile>(MidiFixture::ReadFile(LUMAVELL_PLANETBLUPI_DIR "/music004.mid"));
    Systemf::Log::SetEcho(false);
    NoteSequenceCollection notes(file);
    Systemf::Log::SetEcho(true);
    std::vector<const Note*> addresses;
    for (const auto& s : notes.sequences) {
        for (const Note& n : s.notes) addresses.push_back(&n);
    }
    // Pointers to notes taken before the move must still be good afterwards. The comparison fails
    // if the move copies notes or changes their order.
    const NoteSequenceCollection moved(std::move(notes));
    std::vector<const Note*> after;
    for (const auto& s : moved.sequences) {
        for (const Note& n : s.notes) after.push_back(&n);
    }
    EXPECT_EQ(after, addresses);
    EXPECT_EQ(moved.file, file);
}

TEST(NoteSequenceCollection, RejectsANullFile) { EXPECT_THROW(NoteSequenceCollection(nullptr), std::invalid_argument); }

}  // namespace
