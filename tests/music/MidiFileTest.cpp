/*
 * Feeds small MIDI files, built byte by byte, to the MidiFile constructor, which parses everything
 * at once, and checks the result. Events come out twice, per track and merged into one list
 * ordered by tick, and each points back into the file's bytes through dataLoc. The expected
 * offsets follow from the layout: a 14-byte header, then 8 bytes of chunk header before each
 * track's events. Malformed input must end in a MidiFormatError naming the place, except for a
 * stray system status, which only logs a warning.
 */
#include "music/MidiFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MidiFixture.h"
#include "support/LogCapture.h"
#include "toolkit/Log.h"

using Dozud::V3::MidiEvent;
using Dozud::V3::MidiFile;
using Dozud::V3::MidiFormatError;
using MidiFixture::Bytes;
using MidiFixture::File;

namespace {

// Delta 0, then the meta event of type 0x2F with a length of 0.
const Bytes kEndOfTrack{0x00, 0xFF, 0x2F, 0x00};

// The events are taken by value, so appending the end does not change the caller's bytes.
Bytes WithEnd(Bytes events) {
    events.insert(events.end(), kEndOfTrack.begin(), kEndOfTrack.end());
    return events;
}

// The first track chunk's events start at byte 22 of a file with a 6-byte header.
constexpr std::int32_t kFirstEvent = 22;

TEST(MidiFile, ReadsHeaderAndRunningStatus) {
    const MidiFile file(File(1, 480, {{0x00, 0x90, 0x3C, 0x40, 0x00, 0x3E, 0x40}}));
    EXPECT_EQ(file.format, 1);
    EXPECT_EQ(file.trackCount, 1);
    EXPECT_EQ(file.ticksPerBeat, 480);
    ASSERT_EQ(file.tracks.size(), 1u);
    ASSERT_EQ(file.tracks[0].size(), 2u);
    const MidiEvent& second = file.tracks[0][1];
    EXPECT_EQ(second.status, 0x90);
    // The second event has no status byte of its own. Its delta is at byte 26 and its data starts
    // right after it, at 27.
    EXPECT_EQ(second.dataLoc, kFirstEvent + 5);
    EXPECT_EQ(file.bytes[second.dataLoc], 0x3E);
    EXPECT_EQ(second.dataLen, 2);
    EXPECT_EQ(second.b1, 0x3E);
    EXPECT_EQ(second.b2, 0x40);
    EXPECT_EQ(file.trackLengths[0], 2);
}

TEST(MidiFile, MetaAndSysexKeepTheRunningStatusWhichAlsoCrossesTracks) {
    const MidiFile file(File(1, 96,
                             {{0x00, 0x91, 0x3C, 0x40,        // note on, channel 1
                               0x00, 0xFF, 0x01, 0x01, 'x',   // text meta
                               0x00, 0xF0, 0x02, 0x7E, 0xF7,  // sysex
                               0x00, 0x3C, 0x00},             // running status
                              {0x05, 0x3E, 0x00}}));          // next track starts with a data byte
    ASSERT_EQ(file.tracks[0].size(), 4u);
    EXPECT_EQ(file.tracks[0][1].type, 0x01);
    EXPECT_EQ(file.tracks[0][2].status, 0xF0);
    // The length counts the closing 0xF7 as data: 7E F7 makes 2.
    EXPECT_EQ(file.tracks[0][2].dataLen, 2);
    EXPECT_EQ(file.tracks[0][3].status, 0x91);
    ASSERT_EQ(file.tracks[1].size(), 1u);
    // The running status is not reset at a chunk boundary, so the 0x91 from track 0 also covers
    // this event, whose delta is 5.
    EXPECT_EQ(file.tracks[1][0].status, 0x91);
    EXPECT_EQ(file.tracks[1][0].b1, 0x3E);
    EXPECT_EQ(file.tracks[1][0].tick, 5);
}

TEST(MidiFile, ADataByteBeforeAnyStatusIsAnEmptyEventAndIsReadAgainAsADelta) {
    // delta 0, data byte 0x05 without running status; 0x05 is then the next delta.
    const MidiFile file(File(0, 96, {{0x00, 0x05, 0x90, 0x3C, 0x40}}));
    // A status of 0 has a data length of 0, so the reader stays on the 0x05 and takes it as the
    // delta of the note-on that follows.
    ASSERT_EQ(file.tracks[0].size(), 2u);
    const MidiEvent& stray = file.tracks[0][0];
    EXPECT_EQ(stray.status, 0);
    EXPECT_EQ(stray.dataLen, 0);
    EXPECT_EQ(stray.b1, 0);
    EXPECT_EQ(stray.b2, 0);
    EXPECT_EQ(file.tracks[0][1].delta, 5);
    EXPECT_EQ(file.tracks[0][1].tick, 5);
}

TEST(MidiFile, TrackTicksCountEveryDeltaAndEmptyChunksGiveEmptyTracks) {
    const MidiFile file(
        File(2, 96, {{0x10, 0x90, 0x3C, 0x40, 0x81, 0x00, 0x80, 0x3C, 0x00, 0x20, 0xFF, 0x2F, 0x00}, {}}));
    // The middle delta 81 00 is a two-byte quantity worth 128, so the sum is 16 + 128 + 32 = 176.
    EXPECT_EQ(file.trackTicks[0], 0x10 + 128 + 0x20);
    EXPECT_EQ(file.tracks[0].back().type, 0x2F);
    EXPECT_EQ(file.tracks[0].back().tick, file.trackTicks[0]);
    EXPECT_TRUE(file.tracks[1].empty());
    EXPECT_EQ(file.trackLengths[1], 0);
    EXPECT_EQ(file.trackTicks[1], 0);
}

TEST(MidiFile, SkipsExtraHeaderBytes) {
    // The header claims 10 bytes instead of 6, so the first chunk must be looked for at 8 + 10 =
    // 18, not at 14.
    const Bytes bytes = MidiFixture::Concat({MidiFixture::Header(0, 1, 96, 10), MidiFixture::Track(kEndOfTrack)});
    const MidiFile file(bytes);
    ASSERT_EQ(file.tracks[0].size(), 1u);
    // Chunk at 18, its events at 26; the meta data follows status, type and length.
    EXPECT_EQ(file.tracks[0][0].dataLoc, 18 + 8 + 4);
    EXPECT_EQ(file.tracks[0][0].type, 0x2F);
}

TEST(MidiFile, MetaEventsPointAtTheirData) {
    const MidiFile file(File(0, 96, {WithEnd({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20})}));
    const MidiEvent& tempo = file.tracks[0][0];
    EXPECT_EQ(tempo.status, 0xFF);
    EXPECT_EQ(tempo.type, 0x51);
    EXPECT_EQ(tempo.dataLen, 3);
    // For meta events too, b1 and b2 repeat the first two data bytes; the third can only be
    // reached through dataLoc.
    EXPECT_EQ(tempo.b1, 0x07);
    EXPECT_EQ(tempo.b2, 0xA1);
    EXPECT_EQ(file.bytes[tempo.dataLoc + 2], 0x20);
}

TEST(MidiFile, GivesChannelMessageLengths) {
    // Values below 0x80 are no status and give 0. So do 0xF0 and 0xFF, whose lengths are stored in
    // the file itself.
    const std::pair<int, int> cases[] = {{0x00, 0}, {0x7F, 0}, {0x80, 2}, {0xB5, 2}, {0xC0, 1},
                                         {0xDF, 1}, {0xE3, 2}, {0xF0, 0}, {0xFF, 0}};
    for (const auto& [status, length] : cases) {
        EXPECT_EQ(MidiFile::GetMidiEventLength(static_cast<std::uint8_t>(status)), length) << status;
    }
}

TEST(MidiFile, CombinedTrackIsOrderedByTickThenTrackAndKeepsFileOrderForTies) {
    // The absolute ticks are 0, 0, 10 in track 0 and 0, 0, 5 in track 1, so the last event of
    // track 1 moves ahead of the last one of track 0.
    const MidiFile file(File(1, 96,
                             {{0x00, 0xC0, 0x05, 0x00, 0x90, 0x3C, 0x40, 0x0A, 0x80, 0x3C, 0x00},
                              {0x00, 0xC1, 0x07, 0x00, 0x91, 0x40, 0x40, 0x05, 0x81, 0x40, 0x00}}));
    std::vector<std::pair<int, int>> order;
    std::vector<int> statuses;
    for (const MidiEvent& e : file.combinedTrack) {
        order.emplace_back(e.track, e.tick);
        statuses.push_back(e.status);
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}, {1, 0}, {1, 0}, {1, 5}, {0, 10}}));
    // The program change stays before the note-on of its own track at the same tick.
    EXPECT_EQ(statuses, (std::vector<int>{0xC0, 0x90, 0xC1, 0x91, 0x81, 0x80}));
}

TEST(MidiFile, CombinedTrackEqualsAStableSortOfAllTracksForFewAndManyTracks) {
    for (const int trackCount : {3, 40}) {
        // A fixed seed builds the same file on every run, so a failure can be repeated.
        std::uint32_t seed = 12345;
        // Only the upper 16 bits are used, because the low bits of such a generator repeat after a
        // short period.
        const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        Bytes bytes = MidiFixture::Header(1, trackCount, 96);
        for (int t = 0; t < trackCount; ++t) {
            Bytes events;
            for (int i = 0; i < 30; ++i) {
                // Small deltas, many of them 0, so ticks collide within and across tracks.
                events.insert(events.end(), {static_cast<std::uint8_t>(next() % 3), 0xB0, static_cast<std::uint8_t>(i),
                                             static_cast<std::uint8_t>(t)});
            }
            const Bytes chunk = MidiFixture::Track(events);
            bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        }
        const MidiFile file(bytes);
        // Joining the tracks in order and sorting stably by tick alone leaves ties in track order,
        // then in file order, which is the order the merged list must have.
        std::vector<MidiEvent> expected;
        for (const auto& events : file.tracks) expected.insert(expected.end(), events.begin(), events.end());
        std::stable_sort(expected.begin(), expected.end(),
                         [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
        ASSERT_EQ(file.combinedTrack.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Every event has its own data bytes, so an equal dataLoc means it is the very same
            // event, not merely one that looks alike.
            ASSERT_EQ(file.combinedTrack[i].dataLoc, expected[i].dataLoc) << trackCount << " tracks, event " << i;
        }
    }
}

TEST(MidiFile, ReadsEveryChunkAsATrackWhateverItsId) {
    Bytes bytes = File(1, 96, {kEndOfTrack, kEndOfTrack});
    // The file has just as many chunks as the header has tracks, so the renamed one still counts.
    // The next test has four chunks for two tracks, and there the foreign ones are passed over.
    bytes[14] = 'X';  // the first track chunk's id
    const MidiFile file(bytes);
    EXPECT_EQ(file.trackLengths, (std::vector<std::int32_t>{1, 1}));
}

TEST(MidiFile, SkipsChunksOfOtherTypesAmongTheTracks) {
    const Bytes alien{'X', 'F', 'I', 'H', 0, 0, 0, 3, 0x90, 0x3C, 0x40};  // looks like events, is no track
    const Bytes bytes = MidiFixture::Concat({MidiFixture::Header(1, 2, 96), alien,
                                             MidiFixture::Track(WithEnd({0x00, 0x90, 0x3C, 0x40})), alien,
                                             MidiFixture::Track(kEndOfTrack)});
    const MidiFile file(bytes);
    EXPECT_EQ(file.trackLengths, (std::vector<std::int32_t>{2, 1}));
    // 14 bytes of header, 11 of the foreign chunk, 8 of the track's chunk header, then the delta
    // and the status.
    EXPECT_EQ(file.tracks[0][0].dataLoc, 14 + 11 + 8 + 2);
    // Skipped chunks do not use up a track number.
    EXPECT_EQ(file.tracks[1][0].track, 1);
    EXPECT_EQ(file.combinedTrack.size(), 3u);
}

TEST(MidiFile, StopsAtAStraySystemStatusButCompletesEveryArray) {
    // Must exist before the file is parsed, since the warning is logged during construction.
    const Lumavell::Testing::LogCapture log;
    const MidiFile file(File(1, 96,
                             {WithEnd({0x00, 0x90, 0x3C, 0x40}),
                              {0x00, 0x90, 0x3E, 0x40, 0x07, 0xF4, 0x00, 0x80, 0x3E, 0x00},
                              WithEnd({0x00, 0x90, 0x40, 0x40})}));
    const std::vector<std::string> warnings = log.Lines(Systemf::LogLevel::Warning);
    ASSERT_EQ(file.tracks.size(), 3u);
    // The stray status ends the reading of the whole file, not just of its track: track 1 keeps
    // the one event before it and track 2 stays empty although its bytes are well formed.
    EXPECT_EQ(file.trackLengths, (std::vector<std::int32_t>{2, 1, 0}));
    // The delta of 7 in front of the stray status is not added to track 1's ticks.
    EXPECT_EQ(file.trackTicks, (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_EQ(file.combinedTrack.size(), 3u);
    // Track 0 takes bytes 14..29, track 1's events start at 38; 0xF4 is its sixth byte.
    EXPECT_EQ(file.strayStatusOffset, 38 + 5);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("0xF4 at byte 43"), std::string::npos) << warnings[0];
}

TEST(MidiFile, RejectsMalformedFilesNamingTheProblemAndOffset) {
    using MidiFixture::Concat;
    using MidiFixture::Header;
    using MidiFixture::Track;
    Bytes tooLongChunk = File(0, 96, {kEndOfTrack});
    // Bytes 18 to 21 hold the chunk's big-endian length, so this turns 4 into 32.
    tooLongChunk[21] = 0x20;
    Bytes negativeChunk = File(0, 96, {kEndOfTrack});
    // Setting the top bit of the length's first byte makes it negative as a signed 32-bit number.
    negativeChunk[18] = 0x80;
    Bytes headerTooLong = Header(0, 0, 96);
    // The last byte of the header's own length, which becomes 64 in a file of 14 bytes.
    headerTooLong[7] = 0x40;
    Bytes tickOverflow;
    {
        Bytes events;
        // Each delta is the largest four-byte quantity, 268435455. Eight of them reach 2147483640,
        // which still fits in 32 signed bits, and the ninth goes past the limit.
        for (int i = 0; i < 9; ++i) events.insert(events.end(), {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x01, 0x00});
        tickOverflow = File(0, 96, {events});
    }
    const std::string text = "# A text file, not music\nwith a few lines\n";
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    // Header fields are read as signed 16-bit numbers, so 0x8001 is -32767 and 0xE728 is -6360.
    // The last case has only six bytes but is reported as not being MIDI, so the opening letters
    // are judged before the length, while an empty file and one that starts with MThd are called
    // too short.
    const Case cases[] = {
        {"empty", {}, "too few for a MIDI header"},
        {"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, "too few for a MIDI header"},
        {"header length below 6", Header(0, 0, 96, 4), "header chunk length 4 at byte 4"},
        {"header length past the end", headerTooLong, "header chunk length 64 at byte 4"},
        {"negative track count", Header(1, 0x8001, 96), "track count -32767 at byte 10 is negative"},
        {"time-code division", Header(1, 1, 0xE728), "division -6360 at byte 12 is a time-code division"},
        {"zero division", Header(1, 1, 0), "division at byte 12 is 0"},
        {"missing track", Concat({Header(1, 2, 96), Track(kEndOfTrack)}), "track 1: chunk header at byte 26"},
        {"chunk past the file", tooLongChunk, "track 0: chunk at byte 14 claims 32 bytes but only 4 follow"},
        {"negative chunk length", negativeChunk, "track 0: chunk at byte 14 has a negative length"},
        {"meta data past the chunk", File(0, 96, {{0x00, 0xFF, 0x01, 0x05, 'a'}}),
         "track 0: event at byte 22 has 5 data bytes, which run past the end of its chunk at byte 27"},
        {"channel data past the chunk", File(0, 96, {{0x00, 0x90, 0x3C}}), "event at byte 22 has 2 data bytes"},
        {"status past the chunk", File(0, 96, {{0x00}}), "track 0: event at byte 22 runs past the end of its chunk"},
        {"five-byte delta", File(0, 96, {{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 0x3C, 0x40}}),
         "track 0: variable-length quantity at byte offset 22 is longer than 4 bytes"},
        {"five-byte meta length", File(0, 96, {{0x00, 0xFF, 0x01, 0x81, 0x81, 0x81, 0x81, 0x01}}),
         "variable-length quantity at byte offset 25 is longer than 4 bytes"},
        {"tick overflow", tickOverflow, "lies past tick 2147483647"},
        {"text file", Bytes(text.begin(), text.end()),
         "not a MIDI file: it begins with \"# A \" where a MIDI file has \"MThd\""},
        {"short binary file", {0x89, 'P', 'N', 'G', 0x0D, 0x0A}, "not a MIDI file: it begins with \"\\x89PNG\""},
    };
    for (const Case& c : cases) {
        try {
            MidiFile file(c.bytes);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const MidiFormatError& e) {
            // Only a part of the message is compared. An exception of another type is not caught
            // here and fails the test.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

}  // namespace
