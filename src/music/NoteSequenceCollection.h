#pragma once
// The notes of a parsed MIDI file grouped per (track, channel, program): the
// sequences the player chooses between. Ticks are those of the file; the
// "seconds" values are nominal, at a fixed two beats per second (tempo events
// are not taken into account).
//
// Ownership: the collection shares the file through a shared_ptr, so it stays
// valid as long as the collection does. Each sequence holds its notes by
// value; nothing adds to a sequence once the constructor has returned, so a
// Note's address is fixed from then on for the lifetime of the collection
// (gameplay keeps references to notes), also when the collection is moved.
// Nothing changes after the constructor returns: hold the collection as const.

#include <cstdint>
#include <memory>
#include <vector>

#include "music/MidiFile.h"

namespace Dozud::V3 {

class NoteSequenceCollection {
public:
    struct Note {
        std::int32_t start = 0;     // tick of the note-on
        std::int32_t end = 0;       // tick of the matching note-off; 0 while open
        std::int32_t duration = 0;  // end - start; 0 while open
        float startSeconds = 0;     // nominal seconds of the note-on
        float endSeconds = 0;       // 0 while open
        float durationSeconds = 0;  // 0 while open
        std::int32_t track = 0;
        std::uint8_t channel = 0;
        std::uint8_t note = 0;      // key number
        std::uint8_t velocity = 0;  // 1-127
    };

    struct Sequence {
        std::int32_t index = 0;  // stays 0; address sequences by their position in `sequences`
        std::int32_t start = 0;  // start of its first note
        std::int32_t end = 0;    // largest end of its notes
        std::int32_t track = 0;
        std::int32_t trackGroup = 0;  // position of track in trackGroups
        std::uint8_t channel = 0;
        std::uint8_t channelGroup = 0;
        std::uint8_t program = 0;  // program in force when its notes started; 0 before any change
        std::uint8_t programGroup = 0;
        std::vector<Note> notes;  // in order of their note-ons
    };

    // Throws std::invalid_argument for a null file.
    explicit NoteSequenceCollection(std::shared_ptr<const MidiFile> file);
    // Moving keeps every note where it is; a copy would be a second set of
    // tens of thousands of notes that nobody's references point to.
    NoteSequenceCollection(NoteSequenceCollection&&) = default;
    NoteSequenceCollection& operator=(NoteSequenceCollection&&) = default;
    NoteSequenceCollection(const NoteSequenceCollection&) = delete;
    NoteSequenceCollection& operator=(const NoteSequenceCollection&) = delete;

    std::shared_ptr<const MidiFile> file;
    std::int32_t start = -1;  // tick of the earliest note; -1 without notes
    std::int32_t end = -1;    // largest end of all sequences; -1 without notes
    std::int32_t noteCount = 0;
    std::vector<std::int32_t> trackGroups;    // distinct tracks, ascending
    std::vector<std::uint8_t> channelGroups;  // distinct channels, by first appearance in `sequences`
    std::vector<std::uint8_t> programGroups;  // distinct programs, by first appearance in `sequences`
    std::vector<Sequence> sequences;          // sorted by track, channel, program; each triple once

private:
    void Parse();
};

}  // namespace Dozud::V3
