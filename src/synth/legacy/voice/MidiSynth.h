#pragma once
// One instrument's voice group: the voices built by its factory, the tracks
// and channels it answers, and its level, pan and sustain pedal.

#include <functional>
#include <memory>
#include <vector>

#include "synth/legacy/midi/MidiEvents.h"
#include "synth/legacy/voice/MidiVoice.h"

namespace Dozud::Synth {

using VoicePtr = std::shared_ptr<MidiVoice>;
using MidiVoiceDelegate = std::function<VoicePtr()>;

class MidiSynth {
public:
    // |polyphony| voices; a negative polyphony is a fixed pool, otherwise the
    // pool may grow when every voice is busy.
    MidiSynth(MidiVoiceDelegate voiceBuilder, int polyphony);

    MidiVoiceDelegate VoiceBuilder;
    bool DynamicPolyphony = true;
    std::vector<VoicePtr> Voices;
    int Count = 0;
    // Voices the pedal holds; room for every voice is kept so holding one
    // never allocates.
    std::vector<MidiVoice*> SustainedVoices;
    MidiTrack Track = MidiTracks::All;
    MidiChannel Channel = MidiChannels::All;
    double Gain = 1.0;
    double Expression = 1.0;
    double Pan = 0.0;
    double Width = 0.5;
    bool Sustain = false;
    bool IgnoreVelocity = false;
    int Velocity = 0;  // 0: the note's own
    bool VelocityIsPercentage = false;

    void Init(double sampleRate);
    // Control changes only: the sustain pedal releases what it held.
    void MidiEventHandler(const MidiEvent& midiEvent);
    void SetLevel(double level) { Gain = SynthTable::Deci2Gain(level); }

    bool Selects(MidiTrack track, MidiChannel channel) const { return (Track & track) && (Channel & channel); }
    void Hold(MidiVoice& voice);
    // Takes a voice out of the pedal's hold, as when it is stolen for a new note.
    void Forget(MidiVoice& voice);
    void ReleaseSustained();
};

}  // namespace Dozud::Synth
