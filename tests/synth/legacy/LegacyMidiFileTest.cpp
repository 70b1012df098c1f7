/*
 * Feeds hand-made MIDI files to the legacy reader and follows them through note pairing, event
 * accessors and the sequencer. The reader puts a note-off before a note-on of the same tick, turns
 * a note-on of velocity 0 into a note-off, and divides ticks and beat by their common factor, so
 * ticks expected here can be smaller than the bytes say. The sequencer sends meta and MIDI events
 * to their subscribers as it advances, at a speed set by the tempo in force.
 */
#include <gtest/gtest.h>

#include "LegacyMidiBytes.h"
#include "synth/legacy/midi/FileFormatException.h"
#include "synth/legacy/midi/MidiFile.h"
#include "synth/legacy/midi/MidiSequencer.h"
#include "synth/legacy/midi/MixSequence.h"
#include "synth/legacy/midi/StreamHelperBe.h"

using namespace Dozud;
using namespace LegacyTest;

namespace {

MidiFile Read(const Bytes& bytes) {
    IO::ByteStream stream(bytes);
    return MidiFile(stream);
}

const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

}  // namespace

TEST(LegacyMidiFile, RepeatedNoteAtItsOwnEndPairsIntoTwoNotes) {
    // Note 60 from 0 to 96, again from 96 to 192: at tick 96 the note-off must
    // come first or the second note is cut and the first left hanging.
    Bytes track = {0x00, 0x90, 60, 100, 0x60, 0x90, 60, 90, 0x00, 0x80, 60, 0, 0x60, 0x80, 60, 0};
    track.insert(track.end(), kEnd.begin(), kEnd.end());
    MidiFile file = Read(Concat({Header(0, 1, 96), Chunk("MTrk", track)}));
    ASSERT_EQ(file.MidiEvents.size(), 4u);
    // In the bytes the second note-on comes ahead of the note-off at tick 96 (0x60); the reader
    // swaps them.
    EXPECT_EQ(file.MidiEvents[1].Type(), MidiEventType::NoteOff);
    EXPECT_EQ(file.MidiEvents[2].Type(), MidiEventType::NoteOn);

    Note::MixSequence seq(file, MidiTracks::All, MidiChannels::All);
    ASSERT_EQ(seq.Notes.size(), 2u);
    EXPECT_EQ(seq.Notes[0].Tick, 0);
    EXPECT_EQ(seq.Notes[0].TickEnd, 1);  // ticks divided by their common factor 96
    EXPECT_EQ(seq.Notes[0].Velocity, 100);
    EXPECT_EQ(seq.Notes[1].Tick, 1);
    EXPECT_EQ(seq.Notes[1].TickEnd, 2);
    EXPECT_EQ(seq.Notes[1].Velocity, 90);
}

TEST(LegacyMidiFile, TicksDividedByTheirCommonFactorWithTheBeat) {
    // Events at 120 and 480 ticks, 480 per beat: 4 per beat after rebasing. A
    // note-on of velocity 0 is a note-off.
    Bytes track = {0x00, 0xC0, 5, 0x78, 0x90, 64, 80, 0x82, 0x68, 0x90, 64, 0};
    track.insert(track.end(), kEnd.begin(), kEnd.end());
    MidiFile file = Read(Concat({Header(1, 1, 480), Chunk("MTrk", track)}));
    // The deltas are 0x78 = 120 and 0x82 0x68 = 2 * 128 + 104 = 360, so the events sit at 120 and
    // 480; with the beat of 480 the common factor is 120.
    EXPECT_EQ(file.TicksPerBeat, 4);
    ASSERT_EQ(file.MidiEvents.size(), 3u);
    EXPECT_EQ(file.MidiEvents[1].Tick, 1);
    EXPECT_EQ(file.MidiEvents[2].Tick, 4);
    EXPECT_EQ(file.MidiEvents[2].StatusByte, 0x80);
    EXPECT_EQ(file.Length, 4 + 4);
    EXPECT_EQ(file.ToString(), "[MidiFile: Format=MultiTrack, NumberOfTracks=1, TicksPerBeat=4, Length=8]");

    // A divisor that does not divide the beat is not taken: 480 and 7 share 1.
    Bytes odd = {0x07, 0x90, 64, 80, 0x07, 0x80, 64, 0};
    odd.insert(odd.end(), kEnd.begin(), kEnd.end());
    EXPECT_EQ(Read(Concat({Header(1, 1, 480), Chunk("MTrk", odd)})).TicksPerBeat, 480);
}

TEST(LegacyMidiFile, AlienChunksAmongTracksAreSkipped) {
    Bytes track = {0x00, 0x90, 60, 100, 0x10, 0x80, 60, 0};
    track.insert(track.end(), kEnd.begin(), kEnd.end());
    // The header promises one track, and the alien chunk must not use up that count. Its three
    // bytes have no padding after them, so the next chunk starts at an odd offset.
    MidiFile file = Read(Concat({Header(1, 1, 96), Chunk("XFIH", {1, 2, 3}), Chunk("MTrk", track)}));
    EXPECT_EQ(file.MidiEvents.size(), 2u);
}

TEST(LegacyMidiFile, MalformedFilesFailWithTheirElement) {
    // A meta event ends running status, so the 60 after it has no status byte to belong to.
    Bytes runningAfterMeta = {0x00, 0xFF, 0x01, 0x01, 'a', 0x00, 60, 100};
    // A variable-length quantity has at most four bytes; here the fourth still has its top bit
    // set, asking for a fifth.
    Bytes longVlv = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100};
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    } cases[] = {
        {"wrong header", Concat({Chunk("RIFF", {0, 0, 0, 1, 0, 96})}),
         "MidiFile.chunk.Id : unexpected 'RIFF', expecting 'MThd'"},
        {"time code division", Concat({Header(0, 1, -7680)}), "STMPE based time is not supported"},
        {"data byte after meta", Concat({Header(0, 1, 96), Chunk("MTrk", runningAfterMeta)}),
         "MidiFile.statusByte : unexpected '0', expecting '[midi statusByte]'"},
        {"five-byte quantity", Concat({Header(0, 1, 96), Chunk("MTrk", longVlv)}), "MidiFile.vlv"},
        {"chunk longer than file", Concat({Header(0, 1, 96), Bytes{'M', 'T', 'r', 'k', 0, 0, 1, 0, 0}}),
         "MidiFile.chunk.Length"},
        {"cut-off event", Concat({Header(0, 1, 96), Chunk("MTrk", {0x00, 0x90, 60})}), "end of file"},
    };
    for (const auto& c : cases) {
        try {
            Read(c.bytes);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(LegacyMidiEvents, AccessorsAndTextForms) {
    MetaEvent seq;
    seq.TypeByte = 0;
    seq.Data = {0x01, 0x02};
    EXPECT_EQ(seq.SequenceNumber(), 258);

    MetaEvent shortTempo;
    shortTempo.TypeByte = 0x51;
    shortTempo.Data = {0x07};
    EXPECT_THROW(shortTempo.Tempo(), std::out_of_range);

    MetaEvent key;
    key.TypeByte = 0x59;
    // The first byte is signed: 0xFD is -3, three flats; the second, 1, means minor.
    key.Data = {0xFD, 0x01};
    EXPECT_EQ(key.ToString(), "[MetaEvent: Track=0, Time=0, Type=KeySignature, KeySignature=3flats minor, Data=FD-01]");

    MetaEvent end;
    end.TypeByte = 0x2F;
    EXPECT_EQ(end.ToString(), "(MetaEvent: Track=0, Time=0, Type=EndOfTrack)");

    MidiEvent program;
    // The low four bits are channel 9, which holds percussion, so 38 is named as a drum and not as
    // a program.
    program.StatusByte = 0xC9;
    program.DataByte1 = 38;
    EXPECT_EQ(program.ToString(),
              "[MidiEvent: Track=0, Time=0, Type=ProgramChange, Channel=9, Percussion=AcousticSnare]");
    MidiEvent control;
    control.StatusByte = 0xB0;
    control.DataByte1 = 64;
    control.DataByte2 = 127;
    EXPECT_EQ(control.ToString(),
              "[MidiEvent: Track=0, Time=0, Type=Controller, Channel=0, Controller=Sustain, Value=127]");
    MidiEvent bend;
    bend.StatusByte = 0xE0;
    bend.DataByte1 = 0x7F;
    bend.DataByte2 = 0x7F;
    // The first data byte holds the low seven bits: 127 + 127 * 128 = 16383.
    EXPECT_EQ(bend.PitchBend(), 16383);
}

TEST(LegacyMidiEvents, TrackMasksHoldSixtyFourTracks) {
    MidiEvent e;
    e.Track = 40;
    // The shift needs a 64-bit one; in 32 bits a count of 40 may wrap to 8 and give the mask of
    // track 8, which the next line rules out.
    EXPECT_EQ(e.GetMidiTrack(), MidiTrack{1} << 40);
    EXPECT_NE(e.GetMidiTrack(), MidiTracks::Of(8));
}

TEST(LegacyMidiSequencer, TempoGoesOutBeforeNotesAndASeekRestoresIt) {
    // Beat 96; tempo halves the beat at tick 96 (250000 us); notes at 48 and 96.
    Bytes track = {0x30, 0x90, 60, 100, 0x30, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90, 0x00, 0x80, 60, 0};
    track.insert(track.end(), kEnd.begin(), kEnd.end());
    MidiFile file = Read(Concat({Header(0, 1, 96), Chunk("MTrk", track)}));
    // Ticks 48 and 96 with a beat of 96 share 48, so the notes move to ticks 1 and 2.
    ASSERT_EQ(file.TicksPerBeat, 2);

    Synth::Sequencer::MidiSequencer seq;
    seq.Init(1000);
    seq.SetFile(&file);
    std::vector<std::string> order;
    seq.OnProcessMetaEvent.Subscribe([&](const MetaEvent&) { order.push_back("meta"); });
    seq.OnProcessMidiEvent.Subscribe([&](const MidiEvent&) { order.push_back("midi"); });
    int frames = 0;
    seq.OnEndOfFrameEvent.Subscribe([&] { ++frames; });
    // No tempo has been sent yet: the default of 500000 us is 2 beats a second, times 2 ticks per
    // beat.
    EXPECT_DOUBLE_EQ(seq.TicksPerSecond(), 4.0);
    seq.AdvanceTicks(2.5);
    // The tempo and the end of track go out before both notes.
    EXPECT_EQ(order, (std::vector<std::string>{"meta", "meta", "midi", "midi"}));
    EXPECT_EQ(frames, 1);
    EXPECT_DOUBLE_EQ(seq.TicksPerSecond(), 8.0);

    seq.SetTick(0);
    EXPECT_DOUBLE_EQ(seq.TicksPerSecond(), 4.0);
    seq.SetTick(2);
    EXPECT_EQ(seq.MetaIndex(), 0u);  // the tempo at tick 2 itself is dispatched on the next advance
    // Now the tempo at tick 2 lies behind the target, so the seek has to apply it: 4 beats a
    // second times 2 ticks.
    seq.SetTick(3);
    EXPECT_DOUBLE_EQ(seq.TicksPerSecond(), 8.0);

    file.CalcLengthInSeconds();
    // The first 2 ticks run at 4 a second, the rest at 8.
    EXPECT_DOUBLE_EQ(file.LengthInSeconds, 0.5 + (file.Length - 2) / 8.0);
}

TEST(LegacyStreamHelperBe, ReadsBigEndianAndStopsAtTheEnd) {
    IO::ByteStream s(Bytes{0xFF, 0xFE, 0x80, 0x00, 0x00, 0x81, 0x00});
    EXPECT_EQ(StreamHelperBe::ReadInt16(s), -2);
    EXPECT_EQ(StreamHelperBe::ReadInt24(s), -8388608);
    // 0x81 0x00 is 1 * 128 + 0; it uses up the last bytes, so the next read throws.
    EXPECT_EQ(StreamHelperBe::ReadVlv(s), 128);
    EXPECT_THROW(StreamHelperBe::ReadVlv(s), std::out_of_range);
}
