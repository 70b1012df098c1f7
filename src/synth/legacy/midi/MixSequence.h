/*
 * Holds paired notes together with the file they came from, and a cursor that plays them.
 * MixSequence owns its notes but refers to the file, and MixSequencer in turn refers to the
 * sequence. The file therefore has to live as long as either is in use, because the end of
 * playback is read from it.
 */
#pragma once
// Notes paired from a legacy MidiFile's note-ons and note-offs, and a
// sequencer that hands them out by their start tick.

#include <cstdint>
#include <string>
#include <vector>

#include "synth/legacy/midi/MidiFile.h"
#include "toolkit/Event.h"

namespace Dozud::Note {

// The inherited Tick is the start of the note, and TickEnd is the tick of the matching note-off.
struct MixNote : TrackEvent {
    MixNote() = default;
    MixNote(int track, std::uint8_t channel, std::uint8_t note, std::uint8_t velocity, int tickStart, int tickEnd)
        : TrackEvent{track, tickStart}, TickEnd(tickEnd), Channel(channel), Note(note), Velocity(velocity) {}

    int TickEnd = 0;
    int TickLength() const { return TickEnd - Tick; }
    std::uint8_t Channel = 0;
    std::uint8_t Note = 0;
    std::uint8_t Velocity = 0;

    std::string ToString() const;
};

class MixSequence {
public:
    // The file must outlive the sequence.
    MixSequence(const MidiFile& midiFile, MidiTrack track, MidiChannel channel);

    MidiTrack Track;
    MidiChannel Channel;
    const MidiFile& File;
    std::vector<MixNote> Notes;
};

class MixSequencer {
public:
    // Keeps a reference and copies nothing, so the sequence must outlive the sequencer.
    explicit MixSequencer(const MixSequence& sequence) : Sequence(sequence) {}

    // Returns to the start without invoking the callback; subscriptions stay in place.
    void Init() {
        tick_ = 0;
        index_ = 0;
    }
    int Tick() const { return static_cast<int>(tick_); }
    void SetTick(int t);
    double InternalTick() const { return tick_; }
    std::size_t NoteIndex() const { return index_; }
    void AdvanceToTick(double ticks);
    // Measured against the length of the file, not the last note, so trailing silence still counts
    // as playing.
    bool IsFinished() const { return tick_ >= Sequence.File.Length; }

    Uif::Event<const MixNote&> OnProcessMixNote;
    const MixSequence& Sequence;

private:
    double tick_ = 0;
    std::size_t index_ = 0;
};

}  // namespace Dozud::Note
