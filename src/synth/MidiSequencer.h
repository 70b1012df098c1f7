#pragma once
// Plays a parsed MIDI file into a synthesizer: keeps the song position in
// ticks, advances it by elapsed seconds at the file's current tempo, and sends
// every channel message that falls due, track by track. Driven by the frame
// loop on the main thread (never by the audio callback); holds no lock.
//
// The screens that play music set isMuted and start and stop the notes
// themselves from the note sequences; the sequencer then carries position,
// tempo, program changes, controllers and pitch bends.

#include <cstdint>
#include <vector>

#include "music/MidiFile.h"
#include "synth/IMidiSynth.h"

namespace Dozud::V3 {

class MidiSequencer {
public:
    // A further destination for one track's messages on one MIDI channel.
    struct Route {
        std::int32_t trackIn = 0;
        std::uint8_t channelIn = 0;   // 0-15
        std::int32_t channelOut = 0;  // any synthesizer channel
    };

    // Borrows both: the file and the synthesizer must outlive the sequencer.
    MidiSequencer(const MidiFile& file, IMidiSynth& synth);

    // Back to the start: position, tempo and per-track progress. Leaves the
    // synthesizer, isMuted and the routes alone.
    void Reset();

    // A duplicate route stays and dispatches twice.
    void AddRoute(std::int32_t trackIn, std::uint8_t channelIn, std::int32_t channelOut);

    // Both use the tempo in force now, not a tempo map.
    float ToTicks(float seconds) const;
    float ToSeconds(float ticks) const;

    // Moves the position by `seconds` at the tempo in force before the call and
    // plays every event whose tick has been reached, track 0 first.
    void AdvanceTime(double seconds);

    double Position() const;
    // Seconds from the position to the next event of any track at the tempo
    // in force (exact up to that event, which may change the tempo); 0 when
    // one is due now, infinity after the last.
    double SecondsToNextEvent() const;
    const MidiFile& File() const noexcept { return file_; }
    IMidiSynth& Synth() const noexcept { return synth_; }

    // Per track, the index of the next event to play and the tick of the last
    // one played (64-bit so no delta sum can overflow).
    std::vector<std::int32_t> trackIndices;
    std::vector<std::int64_t> trackTicks;
    float beatsPerSecond = 0;  // quarter notes per second; 2 after Reset
    // The song position as the game reads and sets it. The sequencer keeps
    // it in double precision (Position) and adds every advance there, so
    // that hours of small steps do not drift; a new value written here is
    // taken as a new position.
    float ticks = 0;
    bool isFinished = false;  // set by the advance after the last event played
    bool isMuted = false;     // note-on and note-off are not sent; everything else is
    std::vector<Route> routes;

private:
    void HandleEvent(std::int32_t track, const MidiEvent& e);
    void DispatchChannelEvent(int channel, std::uint8_t status, std::uint8_t b1, std::uint8_t b2);

    const MidiFile& file_;
    IMidiSynth& synth_;
    double position_ = 0;
    float published_ = 0;  // ticks as last written by the sequencer
};

}  // namespace Dozud::V3
