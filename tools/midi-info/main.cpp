// midi-info FILE: what a Standard MIDI File holds, as the game will read it:
// format, tracks, tempo changes, length at the real tempo map, and the note
// sequences the player chooses between.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "music/MidiFile.h"
#include "music/NoteSequenceCollection.h"
#include "toolkit/FileRead.h"
#include "toolkit/Format.h"

using Dozud::V3::MidiEvent;
using Dozud::V3::MidiFile;
using Dozud::V3::NoteSequenceCollection;
using Systemf::Format;

namespace {

struct TempoChange {
    std::int32_t tick = 0;
    // 500000 microseconds per beat is 120 BPM, the tempo a MIDI file has until it sets one.
    std::int32_t microsPerBeat = 500000;
};

// Set-tempo meta events of every track, in tick order; 120 BPM until the first.
std::vector<TempoChange> TempoChanges(const MidiFile& file) {
    std::vector<TempoChange> changes;
    for (const MidiEvent& e : file.combinedTrack) {
        // 0xFF with type 0x51 is the set-tempo meta event. It carries three data bytes, so a
        // shorter one is skipped before the bytes are read.
        if (e.status != 0xFF || e.type != 0x51 || e.dataLen < 3) continue;
        const auto* d = file.bytes.data() + e.dataLoc;
        // The value is big-endian: 07 A1 20 gives 0x07A120, which is 500000.
        const std::int32_t micros = (d[0] << 16) | (d[1] << 8) | d[2];
        // A tempo of zero is dropped, as it would make time stand still and the printed BPM a
        // division by zero.
        if (micros > 0) changes.push_back({e.tick, micros});
    }
    return changes;
}

// Adds up the stretches between tempo changes, each at the tempo in force, then the rest up to
// tick. With 480 ticks per beat and a change to 250000 at tick 960, tick 1920 is 1.0 s plus 0.5 s,
// so 1.5 s. Needs the changes in ascending tick order and ticksPerBeat other than zero.
double SecondsAt(const std::vector<TempoChange>& changes, std::int32_t tick, int ticksPerBeat) {
    double seconds = 0;
    std::int32_t lastTick = 0;
    // A double, so that ticks times microseconds is not computed in 32-bit integers, which a long
    // stretch would overflow.
    double micros = 500000;
    for (const TempoChange& change : changes) {
        // A change exactly at tick has no effect on the time before it, so it can be left out.
        if (change.tick >= tick) break;
        seconds += (change.tick - lastTick) * micros / ticksPerBeat / 1e6;
        lastTick = change.tick;
        micros = change.microsPerBeat;
    }
    return seconds + (tick - lastTick) * micros / ticksPerBeat / 1e6;
}

void Print(const MidiFile& file, const NoteSequenceCollection& notes) {
    std::cout << Format("Format: {0}\nTracks: {1}\nTicks per beat: {2}\n", file.format, file.trackCount,
                        file.ticksPerBeat);
    // A negative offset means that no such byte was met.
    if (file.strayStatusOffset >= 0) {
        std::cout << Format("Warning: parsing stopped at a stray system status byte at byte {0}\n",
                            file.strayStatusOffset);
    }
    for (std::int32_t t = 0; t < file.trackCount; ++t) {
        std::cout << Format("  track {0,3}: {1,6} events, last tick {2}\n", t, file.trackLengths[t],
                            file.trackTicks[t]);
    }

    const std::vector<TempoChange> changes = TempoChanges(file);
    std::cout << Format("Tempo changes: {0}\n", changes.size());
    for (const TempoChange& change : changes) {
        // 60e6 is the microseconds in a minute, so 500000 per beat prints as 120.00 BPM.
        std::cout << Format("  tick {0,8}: {1:F2} BPM ({2} us per beat)\n", change.tick, 60e6 / change.microsPerBeat,
                            change.microsPerBeat);
    }

    // The piece is as long as its longest track. The empty case is split off because max_element
    // would return the end iterator, which must not be dereferenced.
    const std::int32_t lengthTicks = file.trackTicks.empty()
                                         ? 0
                                         : *std::max_element(file.trackTicks.begin(), file.trackTicks.end());
    std::cout << Format("Length: {0:F2} s ({1} ticks)\n", SecondsAt(changes, lengthTicks, file.ticksPerBeat),
                        lengthTicks);

    std::cout << Format("Note sequences: {0} ({1} notes)\n", notes.sequences.size(), notes.noteCount);
    if (!notes.sequences.empty()) {
        std::cout << "  track  channel  program   notes  first tick   last tick\n";
    }
    for (const NoteSequenceCollection::Sequence& s : notes.sequences) {
        std::cout << Format("  {0,5}  {1,7}  {2,7}  {3,6}  {4,10}  {5,10}\n", s.track, s.channel, s.program,
                            s.notes.size(), s.start, s.end);
    }
}

constexpr const char* kUsage =
    "usage: midi-info FILE\n"
    "Prints what a Standard MIDI File holds as the game reads it: format, tracks,\n"
    "tempo changes, length at the file's tempo map, and the note sequences.\n"
    "A file whose name starts with '-' is given as ./-name.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::cout << kUsage;
        return 0;
    }
    // A leading dash is taken for a mistyped option and not for a file name, hence the ./-name
    // form in the usage text.
    if (argc != 2 || argv[1][0] == '-') {
        std::cerr << kUsage;
        return 2;
    }
    const std::string path = argv[1];
    try {
        auto file = std::make_shared<const MidiFile>(Systemf::ReadFileBytes(path));
        // Both the file and its sequences are built before the first line is printed, so a file
        // that fails to parse leaves standard output empty.
        const NoteSequenceCollection notes(file);
        std::cout << "File: " << path << '\n';
        Print(*file, notes);
        return 0;
    } catch (const Systemf::FileReadError& e) {
        // Handled apart from the other exceptions, where the path is added to the message; here it
        // would appear twice.
        std::cerr << "midi-info: " << e.what() << '\n';  // names the file
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "midi-info: " << path << ": " << e.what() << '\n';
        return 1;
    }
}
