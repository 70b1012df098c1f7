// Any bytes either parse into a consistent file and note grouping or fail
// with an exception; nothing may crash, hang, leak or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"
#include "toolkit/Log.h"

using Dozud::V3::MidiEvent;
using Dozud::V3::MidiFile;
using Dozud::V3::NoteSequenceCollection;

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// Holds the parsed file to its own bookkeeping: the per-track arrays have one entry for each
// track, each recorded length matches its event list, and the merged track holds as many events as
// the tracks together.
void CheckFile(const MidiFile& file) {
    Check(file.ticksPerBeat > 0);
    Check(file.tracks.size() == static_cast<std::size_t>(file.trackCount));
    Check(file.trackLengths.size() == file.tracks.size() && file.trackTicks.size() == file.tracks.size());
    std::size_t total = 0;
    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        Check(file.trackLengths[t] == static_cast<std::int32_t>(file.tracks[t].size()));
        total += file.tracks[t].size();
        for (const MidiEvent& e : file.tracks[t]) {
            Check(e.dataLoc >= 0 && e.dataLen >= 0);
            // Negative values were ruled out just above, so the casts cannot turn one into a huge
            // size. Data ending exactly at the last byte passes; one byte further aborts.
            Check(static_cast<std::size_t>(e.dataLoc) + static_cast<std::size_t>(e.dataLen) <= file.bytes.size());
            Check(e.tick >= 0 && e.tick <= file.trackTicks[t]);
        }
    }
    Check(file.combinedTrack.size() == total);
    for (std::size_t i = 1; i < file.combinedTrack.size(); ++i) {
        const MidiEvent& a = file.combinedTrack[i - 1];
        const MidiEvent& b = file.combinedTrack[i];
        // The merged track is ordered by tick, then by track. At tick 96, track 1 followed by
        // track 2 passes, and the reverse aborts.
        Check(a.tick < b.tick || (a.tick == b.tick && a.track <= b.track));
    }
}

void CheckNotes(const NoteSequenceCollection& notes) {
    std::int32_t count = 0;
    for (const auto& s : notes.sequences) {
        Check(!s.notes.empty());
        Check(s.trackGroup >= 0 && static_cast<std::size_t>(s.trackGroup) < notes.trackGroups.size());
        Check(s.channelGroup < notes.channelGroups.size() && s.programGroup < notes.programGroups.size());
        for (const auto& n : s.notes) {
            // An end of 0 must come with a duration of 0. Any other end must lie after the start:
            // start 96 and end 144 need duration 48, while start 96 and end 96 aborts.
            Check(n.end == 0 ? n.duration == 0 : n.end > n.start && n.duration == n.end - n.start);
        }
        count += static_cast<std::int32_t>(s.notes.size());
    }
    Check(count == notes.noteCount);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The comma expression runs SetEcho once, when the first input initialises the static.
    static const bool quiet = (Systemf::Log::SetEcho(false), true);
    (void)quiet;
    std::shared_ptr<const MidiFile> file;
    try {
        file = std::make_shared<const MidiFile>(std::vector<std::uint8_t>(data, data + size));
    } catch (const std::exception&) {
        return 0;
    }
    // From here on nothing is caught, so an exception while checking or grouping ends the run as a
    // crash. Only the constructor above may refuse the bytes.
    CheckFile(*file);
    // Grouping a parsed file never fails.
    const NoteSequenceCollection notes(file);
    CheckNotes(notes);
    return 0;
}
