#pragma once
// Routes legacy MIDI events to the voice groups whose tracks and channels
// they select, and sums the groups' voices.

#include <memory>
#include <span>
#include <vector>

#include "synth/legacy/voice/MidiSynth.h"

namespace Dozud::Synth {

class MidiMix {
public:
    std::vector<std::shared_ptr<MidiSynth>> Synths;
    std::vector<VoicePtr> Voices;  // the first ActiveCount are the unfinished ones
    int Count = 0;
    int ActiveCount = 0;
    bool VoiceListDirty = false;
    double SampleRate = 44100;

    void Init(double sampleRate);
    void Reset();
    void NoteOn(MidiTrack track, MidiChannel channel, std::uint8_t note, std::uint8_t velocity,
                const MidiEvent& midiEvent);
    void NoteOff(MidiTrack track, MidiChannel channel, std::uint8_t note, std::uint8_t velocity);
    void SortVoiceList();
    double Render(bool flag);
    double RenderRight(bool flag);
    // Adds every active voice into an interleaved stereo buffer of exactly
    // SynthConfig::BufferSize frames; throws std::invalid_argument otherwise.
    void Process(std::span<float> buffer);
    void MidiEventHandler(const MidiEvent& midiEvent);
    bool IsFinished() const { return ActiveCount == 0 && !VoiceListDirty; }

private:
    MidiVoice* PickVoice(MidiSynth& group);
};

}  // namespace Dozud::Synth
