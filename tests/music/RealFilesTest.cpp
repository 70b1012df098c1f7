// Every installed MIDI file is read and grouped, and the counts are checked
// against an independent reader (libsmf).
#include <gtest/gtest.h>
#include <smf.h>

#include <map>
#include <memory>
#include <vector>

#include "MidiFixture.h"
#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"
#include "toolkit/Log.h"

using Dozud::V3::MidiEvent;
using Dozud::V3::MidiFile;
using Dozud::V3::NoteSequenceCollection;

namespace {

// The vectors are indexed from 0 in track order, like the tracks of MidiFile.
struct PeerCounts {
    int format = 0;
    int ppqn = 0;
    std::vector<int> eventsPerTrack;
    std::vector<int> noteOnsPerTrack;
};

// A file that libsmf can't load throws, so the test fails there instead of comparing against empty
// counts.
PeerCounts CountWithLibsmf(const std::string& path) {
    smf_t* smf = smf_load(path.c_str());
    if (smf == nullptr) throw std::runtime_error("libsmf cannot load " + path);
    PeerCounts counts;
    counts.format = smf->format;
    counts.ppqn = smf->ppqn;
    // libsmf numbers tracks from 1, so its track t ends up at index t - 1.
    for (int t = 1; t <= smf->number_of_tracks; ++t) {
        smf_track_t* track = smf_get_track_by_number(smf, t);
        counts.eventsPerTrack.push_back(track->number_of_events);
        int noteOns = 0;
        // Each call moves the track's read position on by one event and returns null after the
        // last.
        while (smf_event_t* e = smf_track_get_next_event(track)) {
            // The mask drops the channel, so 0x92 counts like 0x90. A note-on with velocity 0 is a
            // note-off and must not count, as the collection makes no note of it either.
            if (e->midi_buffer_length >= 3 && (e->midi_buffer[0] & 0xF0) == 0x90 && e->midi_buffer[2] != 0) ++noteOns;
        }
        counts.noteOnsPerTrack.push_back(noteOns);
    }
    smf_delete(smf);
    return counts;
}

TEST(RealFiles, TracksEventsAndNotesMatchAnIndependentReader) {
    const auto files = MidiFixture::RealFiles();
    // RealFiles lists the ten planetblupi paths without checking that they exist, so 19 asks for
    // at least nine course files; a missing piece shows up when it is read.
    ASSERT_GE(files.size(), 19u) << "planetblupi-music-midi and pianobooster must be installed";
    Systemf::Log::SetEcho(false);
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        auto file = std::make_shared<const MidiFile>(MidiFixture::ReadFile(path));
        const NoteSequenceCollection notes(file);
        const PeerCounts peer = CountWithLibsmf(path.string());

        EXPECT_EQ(file->format, peer.format);
        EXPECT_EQ(file->ticksPerBeat, peer.ppqn);
        EXPECT_EQ(file->strayStatusOffset, -1);
        EXPECT_EQ(file->trackLengths,
                  std::vector<std::int32_t>(peer.eventsPerTrack.begin(), peer.eventsPerTrack.end()));

        std::size_t events = 0;
        for (std::int32_t t = 0; t < file->trackCount; ++t) {
            events += file->tracks[t].size();
            ASSERT_FALSE(file->tracks[t].empty());
            EXPECT_EQ(file->tracks[t].back().type, 0x2F) << "track " << t << " ends with end-of-track";
        }
        // Merging the tracks must neither drop nor repeat an event.
        EXPECT_EQ(file->combinedTrack.size(), events);
        for (std::size_t i = 1; i < file->combinedTrack.size(); ++i) {
            const MidiEvent& a = file->combinedTrack[i - 1];
            const MidiEvent& b = file->combinedTrack[i];
            // Sorted by tick, then by track. Equal pairs are allowed, since one track can hold
            // several events at one tick.
            ASSERT_TRUE(a.tick < b.tick || (a.tick == b.tick && a.track <= b.track)) << "at " << i;
        }

        std::map<int, int> notesPerTrack;
        int total = 0;
        for (const auto& s : notes.sequences) {
            notesPerTrack[s.track] += static_cast<int>(s.notes.size());
            total += static_cast<int>(s.notes.size());
            for (const auto& n : s.notes) {
                // An end of 0 is a note that was never closed. A closed one lasts at least one
                // tick, because an off doesn't close a note begun at its own tick.
                ASSERT_TRUE(n.end == 0 || n.end > n.start);
                ASSERT_EQ(n.track, s.track);
                ASSERT_EQ(n.channel, s.channel);
            }
        }
        EXPECT_EQ(total, notes.noteCount);
        for (std::size_t t = 0; t < peer.noteOnsPerTrack.size(); ++t) {
            // The map yields 0 for a track without a sequence, so tracks without notes are
            // compared too.
            EXPECT_EQ(notesPerTrack[static_cast<int>(t)], peer.noteOnsPerTrack[t]) << "track " << t;
        }
    }
    Systemf::Log::SetEcho(true);
}

}  // namespace
