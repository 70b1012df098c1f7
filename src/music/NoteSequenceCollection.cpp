#include "music/NoteSequenceCollection.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_map>

#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Dozud::V3 {

using Systemf::Format;

namespace {

using Note = NoteSequenceCollection::Note;
using Sequence = NoteSequenceCollection::Sequence;

// Open notes of one sequence, per key, most recent first: a note-off finds
// its note without walking closed ones. While a note is open its `duration`
// (0 for an open note once built) holds the position of the next older open
// note of its key, or -1; closing the note sets its real duration, and the
// notes left open get 0 back when the walk is over.
struct OpenNotes {
    OpenNotes() { head.fill(-1); }
    std::array<std::int32_t, 256> head;  // position in the sequence's notes, or -1
    std::int32_t openCount = 0;
};

std::uint32_t SequenceKey(std::int32_t track, std::uint8_t channel, std::uint8_t program) {
    return (static_cast<std::uint32_t>(track) << 16) | (static_cast<std::uint32_t>(channel) << 8) | program;
}

// Step 1: one walk over the file's combined track. A sequence joins
// `sequences` when its first note starts; every note event looks up the
// sequence of its (track, channel, program in force).
class NoteGrouper {
public:
    NoteGrouper(const MidiFile& file, std::vector<Sequence>& sequences)
        : file_(file),
          sequences_(sequences),
          ticksPerSecond_(2.0f * static_cast<float>(file.ticksPerBeat)),
          recent_(static_cast<std::size_t>(file.trackCount) * 16) {}

    void Add(const MidiEvent& event) {
        const std::uint8_t channel = event.status & 0x0F;
        // Adding 0 at an unchanged tick leaves the sum as it is: no branch needed.
        seconds_ += static_cast<float>(event.tick - previousTick_) / ticksPerSecond_;
        previousTick_ = event.tick;

        const std::uint8_t kind = event.status >> 4;
        if (kind == 0xC) {
            programs_[channel] = event.b1;
            return;
        }
        if (kind != 0x9 && kind != 0x8) return;

        const std::uint8_t program = programs_[channel];
        Recent& cached = recent_[static_cast<std::size_t>(event.track) * 16 + channel];
        std::int32_t index = Find(cached, event.track, channel, program);
        if (kind == 0x9 && event.b2 != 0) {
            if (index < 0) index = Create(event.track, channel, program);
            StartNote(index, event, channel);
        } else if (index < 0 || !StopNote(index, event)) {
            Systemf::Log::Warning(
                Format("Cannot find the note to turn off: {0} seq {1} tr {2} ch {3} prog {4} tick {5}", event.b1, 0,
                       event.track, channel, program, event.tick));
        }
        if (index >= 0) cached = {program, index};
    }

    // Whether each sequence, by the position it was created at, has notes
    // that never ended.
    std::vector<bool> StillOpen() const {
        std::vector<bool> open(open_.size());
        for (std::size_t i = 0; i < open_.size(); ++i) open[i] = open_[i].openCount > 0;
        return open;
    }

private:
    // The sequence last used on each (track, channel): program changes are
    // rare, so this answers nearly every lookup without hashing.
    struct Recent {
        std::int16_t program = -1;
        std::int32_t index = -1;
    };

    std::int32_t Find(const Recent& cached, std::int32_t track, std::uint8_t channel, std::uint8_t program) const {
        if (cached.program == program) return cached.index;
        auto found = sequenceByKey_.find(SequenceKey(track, channel, program));
        return found != sequenceByKey_.end() ? found->second : -1;
    }

    std::int32_t Create(std::int32_t track, std::uint8_t channel, std::uint8_t program) {
        const auto index = static_cast<std::int32_t>(sequences_.size());
        Sequence& created = sequences_.emplace_back();
        created.track = track;
        created.channel = channel;
        created.program = program;
        // A track's note-ons are usually about half of its events, so its
        // notes are rarely moved by growing; a guess that proves too large is
        // trimmed at the end.
        created.notes.reserve(static_cast<std::size_t>(file_.trackLengths[track]) / 2 + 1);
        open_.emplace_back();
        sequenceByKey_.emplace(SequenceKey(track, channel, program), index);
        return index;
    }

    void StartNote(std::int32_t index, const MidiEvent& event, std::uint8_t channel) {
        Sequence& sequence = sequences_[index];
        OpenNotes& openNotes = open_[index];
        // Growing the vector may move the notes: nothing refers to them until
        // the constructor returns, and the open lists hold positions.
        const auto position = static_cast<std::int32_t>(sequence.notes.size());
        const std::int32_t olderOpen = openNotes.head[event.b1];
        openNotes.head[event.b1] = position;
        ++openNotes.openCount;
        Note& note = sequence.notes.emplace_back();
        note.duration = olderOpen;
        note.start = event.tick;
        note.startSeconds = seconds_;
        note.track = event.track;
        note.channel = channel;
        note.note = event.b1;
        note.velocity = event.b2;
    }

    // A note-off closes the latest open note of its key, but never one that
    // began at the same tick. False when there is none to close.
    bool StopNote(std::int32_t index, const MidiEvent& event) {
        Sequence& sequence = sequences_[index];
        OpenNotes& openNotes = open_[index];
        std::int32_t* link = &openNotes.head[event.b1];
        while (*link >= 0) {
            Note& note = sequence.notes[*link];
            if (note.start != event.tick) {
                *link = note.duration;
                note.end = event.tick;
                note.duration = event.tick - note.start;
                note.endSeconds = seconds_;
                note.durationSeconds = seconds_ - note.startSeconds;
                --openNotes.openCount;
                sequence.end = std::max(sequence.end, event.tick);
                return true;
            }
            link = &note.duration;
        }
        return false;
    }

    const MidiFile& file_;
    std::vector<Sequence>& sequences_;
    const float ticksPerSecond_;
    std::unordered_map<std::uint32_t, std::int32_t> sequenceByKey_;
    std::vector<OpenNotes> open_;
    std::array<std::uint8_t, 16> programs_{};
    std::vector<Recent> recent_;
    float seconds_ = 0.0f;
    std::int32_t previousTick_ = 0;
};

// Step 2: by track, channel and program, through a permutation, so each
// sequence keeps its flag of open notes. Returns the flags in the new order.
std::vector<bool> SortSequences(std::vector<Sequence>& sequences, const std::vector<bool>& stillOpen) {
    std::vector<std::int32_t> order(sequences.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::int32_t>(i);
    std::sort(order.begin(), order.end(), [&sequences](std::int32_t a, std::int32_t b) {
        const Sequence& x = sequences[a];
        const Sequence& y = sequences[b];
        if (x.track != y.track) return x.track < y.track;
        if (x.channel != y.channel) return x.channel < y.channel;
        return x.program < y.program;
    });
    std::vector<Sequence> sorted;
    sorted.reserve(sequences.size());
    std::vector<bool> sortedOpen;
    sortedOpen.reserve(sequences.size());
    for (const std::int32_t i : order) {
        sorted.push_back(std::move(sequences[i]));
        sortedOpen.push_back(stillOpen[i]);
    }
    sequences = std::move(sorted);
    return sortedOpen;
}

// Step 3: the track, channel and program groups, each sequence's place in them.
void AssignGroups(NoteSequenceCollection& collection) {
    std::array<std::int16_t, 256> channelGroupOf;
    std::array<std::int16_t, 256> programGroupOf;
    channelGroupOf.fill(-1);
    programGroupOf.fill(-1);
    for (Sequence& sequence : collection.sequences) {
        std::vector<std::int32_t>& trackGroups = collection.trackGroups;
        // Sorted by track, so a new track is always a new group.
        if (trackGroups.empty() || trackGroups.back() != sequence.track) trackGroups.push_back(sequence.track);
        sequence.trackGroup = static_cast<std::int32_t>(trackGroups.size()) - 1;
        if (channelGroupOf[sequence.channel] < 0) {
            channelGroupOf[sequence.channel] = static_cast<std::int16_t>(collection.channelGroups.size());
            collection.channelGroups.push_back(sequence.channel);
        }
        sequence.channelGroup = static_cast<std::uint8_t>(channelGroupOf[sequence.channel]);
        if (programGroupOf[sequence.program] < 0) {
            programGroupOf[sequence.program] = static_cast<std::int16_t>(collection.programGroups.size());
            collection.programGroups.push_back(sequence.program);
        }
        sequence.programGroup = static_cast<std::uint8_t>(programGroupOf[sequence.program]);
    }
}

// Step 4: the collection's span and count; notes that never ended are
// reported and get duration 0; sequences give back what they reserved too much.
void Summarize(NoteSequenceCollection& collection, const std::vector<bool>& stillOpen) {
    for (std::size_t i = 0; i < collection.sequences.size(); ++i) {
        Sequence& sequence = collection.sequences[i];
        collection.noteCount += static_cast<std::int32_t>(sequence.notes.size());
        sequence.start = sequence.notes.front().start;
        if (collection.start < 0 || sequence.start < collection.start) collection.start = sequence.start;
        // sequence.end has tracked the largest end as notes closed; only a
        // sequence with open notes needs its notes walked, to report them.
        if (stillOpen[i]) {
            for (Note& note : sequence.notes) {
                if (note.end != 0) continue;
                note.duration = 0;
                Systemf::Log::Warning(
                    Format("Note is never off: {0} tr {1} ch {2} start {3} seq {4} tr {5} ch {6} prog {7}", note.note,
                           note.track, note.channel, note.start, sequence.index, sequence.track, sequence.channel,
                           sequence.program));
            }
        }
        // A guess that proved far too large (several channels in one track)
        // would hold its memory for as long as the piece is open.
        std::vector<Note>& notes = sequence.notes;
        if (notes.capacity() - notes.size() > notes.size() / 4 + 16) notes.shrink_to_fit();
        collection.end = std::max(collection.end, sequence.end);
    }
}

}  // namespace

NoteSequenceCollection::NoteSequenceCollection(std::shared_ptr<const MidiFile> midiFile) : file(std::move(midiFile)) {
    if (!file) throw std::invalid_argument("NoteSequenceCollection needs a MIDI file, got none");
    Parse();
}

void NoteSequenceCollection::Parse() {
    NoteGrouper grouper(*file, sequences);
    for (const MidiEvent& event : file->combinedTrack) grouper.Add(event);
    const std::vector<bool> stillOpen = SortSequences(sequences, grouper.StillOpen());
    AssignGroups(*this);
    Summarize(*this, stillOpen);
}

}  // namespace Dozud::V3
