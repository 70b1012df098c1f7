/*
 * Builds a group's voices and keeps the list of those the pedal holds: Hold adds a voice, and
 * Forget or ReleaseSustained takes it out again.
 */
#include "synth/legacy/voice/MidiSynth.h"

#include <algorithm>
#include <cstdlib>

namespace Dozud::Synth {

MidiSynth::MidiSynth(MidiVoiceDelegate voiceBuilder, int polyphony)
    : VoiceBuilder(std::move(voiceBuilder)), DynamicPolyphony(polyphony >= 0) {
    // A polyphony of -8 builds eight voices and stays at eight; 0 builds none and lets the pool
    // grow from empty.
    int count = std::abs(polyphony);
    for (int i = 0; i < count; ++i) Voices.push_back(VoiceBuilder());
    Count = count;
    SustainedVoices.reserve(static_cast<std::size_t>(count));
}

void MidiSynth::Init(double sampleRate) {
    for (auto& v : Voices) v->Init(sampleRate);
}

void MidiSynth::Hold(MidiVoice& voice) {
    voice.Sustained = true;
    SustainedVoices.push_back(&voice);
}

void MidiSynth::Forget(MidiVoice& voice) {
    if (!voice.Sustained) return;
    voice.Sustained = false;
    std::erase(SustainedVoices, &voice);
}

void MidiSynth::ReleaseSustained() {
    // NoteOff clears Sustained itself but leaves this list alone, so the loop's iterators stay
    // valid.
    for (MidiVoice* v : SustainedVoices) v->NoteOff(0, 0);
    SustainedVoices.clear();
}

void MidiSynth::MidiEventHandler(const MidiEvent& midiEvent) {
    if (midiEvent.Type() != MidiEventType::Controller) return;
    // Events arrive while rendering, so nothing here logs.
    if (midiEvent.Controller() == MidiControllerType::Sustain) {
        if (Sustain && midiEvent.Value() < 64) ReleaseSustained();
        Sustain = midiEvent.Value() >= 64;
    }
}

}  // namespace Dozud::Synth
