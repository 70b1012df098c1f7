/*
 * Builds notes with a start and an end out of separate note-on and note-off events, then plays
 * them back in order of their start. The constructor does all the pairing in one pass over the
 * file's sorted events. MixSequencer afterwards moves an index over the finished list and invokes
 * its callback for each note reached.
 */
#include "synth/legacy/midi/MixSequence.h"

#include <algorithm>

namespace Dozud::Note {

std::string MixNote::ToString() const {
    return "[MixNote: Channel=" + std::to_string(Channel) + ", Note=" + std::to_string(Note) +
           ", Velocity=" + std::to_string(Velocity) + "]";
}

MixSequence::MixSequence(const MidiFile& midiFile, MidiTrack track, MidiChannel channel)
    : Track(track), Channel(channel), File(midiFile) {
    std::vector<const MidiEvent*> open;
    for (const MidiEvent& e : midiFile.MidiEvents) {
        if (e.Type() == MidiEventType::NoteOn) {
            // The track and channel masks are tested on note-ons alone; a note-off whose note-on
            // was filtered out finds no partner below and is dropped.
            if ((e.GetMidiTrack() & track) && (e.GetMidiChannel() & channel)) open.push_back(&e);
        } else if (e.Type() == MidiEventType::NoteOff) {
            // The search runs from the oldest open note, so overlapping notes of the same pitch
            // close in the order they began. A note-on that is never closed yields no note.
            auto partner = std::find_if(open.begin(), open.end(), [&](const MidiEvent* on) {
                return on->Note() == e.Note() && on->Channel() == e.Channel() && on->Track == e.Track;
            });
            if (partner == open.end()) continue;
            const MidiEvent& on = **partner;
            Notes.emplace_back(on.Track, static_cast<std::uint8_t>(on.Channel()), on.DataByte1, on.DataByte2, on.Tick,
                               e.Tick);
            open.erase(partner);
        }
    }
    // Notes were appended in the order they ended: one lasting from 0 to 100 comes after one from
    // 10 to 20 until this sort.
    std::stable_sort(Notes.begin(), Notes.end(), [](const MixNote& a, const MixNote& b) { return a.Tick < b.Tick; });
}

void MixSequencer::SetTick(int t) {
    tick_ = t;
    const auto& notes = Sequence.Notes;
    index_ = 0;
    while (index_ < notes.size() && notes[index_].Tick < t) ++index_;
}

void MixSequencer::AdvanceToTick(double ticks) {
    // A target behind the current position is a seek back: the index is rebuilt, and notes from
    // that whole tick on are handed out again.
    if (tick_ > ticks) SetTick(static_cast<int>(ticks));
    else tick_ = ticks;
    const auto& notes = Sequence.Notes;
    while (index_ < notes.size() && notes[index_].Tick <= tick_) OnProcessMixNote.Invoke(notes[index_++]);
}

}  // namespace Dozud::Note
