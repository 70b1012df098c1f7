/*
 * Turns note events into sounding voices and adds up their output. An event goes to the groups
 * that select its track and channel, and PickVoice supplies a voice from each group's pool. The
 * groups' voices also stand in one shared list, of which the first ActiveCount are rendered. Note
 * events and Reset only mark that list dirty; the next Render or Process sorts it before reading
 * it. Init has to run first, since it builds the list.
 */
#include "synth/legacy/voice/MidiMix.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "synth/legacy/voice/BufferControl.h"
#include "synth/legacy/voice/SynthConfig.h"
#include "toolkit/Log.h"

namespace Dozud::Synth {

namespace {
// A voice nests at most a few components that each take a scratch buffer;
// a voice and an FM voice's six operators stay well inside this.
constexpr std::size_t kScratchBuffers = 32;
}  // namespace

void MidiMix::Init(double sampleRate) {
    SampleRate = sampleRate;
    BufferControl::Reserve(kScratchBuffers);
    Voices.clear();
    for (auto& group : Synths) {
        group->Init(sampleRate);
        Voices.insert(Voices.end(), group->Voices.begin(), group->Voices.end());
    }
    Count = static_cast<int>(Voices.size());
    ActiveCount = 0;
    VoiceListDirty = false;
}

void MidiMix::Reset() {
    for (auto& v : Voices) v->NoteOff(0, 0);
    for (auto& group : Synths) {
        group->Sustain = false;
        for (MidiVoice* v : group->SustainedVoices) v->Sustained = false;
        group->SustainedVoices.clear();
    }
    VoiceListDirty = true;
}

// Prefers a finished voice, then a new one if the pool may grow, then the voice whose event has
// the lowest tick. Finished holds the result of the last IsFinished call, so a voice that has
// faded out is free here only after SortVoiceList has tested it.
MidiVoice* MidiMix::PickVoice(MidiSynth& group) {
    for (auto& v : group.Voices)
        if (v->Finished) return v.get();
    if (group.DynamicPolyphony && group.VoiceBuilder) {
        Systemf::Log::Info("New Note:" + std::to_string(Count) + " + 1");
        VoicePtr voice = group.VoiceBuilder();
        voice->Init(SampleRate);
        group.Voices.push_back(voice);
        ++group.Count;
        // Inserting at the front shifts the active part, so ActiveCount is valid again only after
        // the sort that NoteOn requests.
        Voices.insert(Voices.begin(), voice);
        ++Count;
        return voice.get();
    }
    MidiVoice* oldest = nullptr;
    for (auto& v : group.Voices)
        if (!oldest || v->Event.Tick < oldest->Event.Tick) oldest = v.get();
    // A stolen voice starts a new note: the pedal no longer holds it.
    if (oldest) group.Forget(*oldest);
    return oldest;
}

void MidiMix::NoteOn(MidiTrack track, MidiChannel channel, std::uint8_t note, std::uint8_t velocity,
                     const MidiEvent& midiEvent) {
    for (auto& groupPtr : Synths) {
        MidiSynth& group = *groupPtr;
        if (!group.Selects(track, channel)) continue;
        MidiVoice* voice = PickVoice(group);
        if (!voice) continue;  // a fixed pool of no voices stays silent
        double pan = group.Pan + (note - 69) * group.Width / 64;
        voice->Pan = pan;
        double factor = 1;
        if (!group.IgnoreVelocity) {
            int v = group.Velocity != 0 ? group.Velocity : velocity;
            factor = group.VelocityIsPercentage ? SynthTable::PercentGain(v) : SynthTable::VelocityGain(v);
        }
        // Pan -2 to 2 becomes an angle of 0 to pi/2, which keeps the sum of the squared gains
        // constant: -2 is left only, and 0 gives about 0.707 on both sides.
        double angle = (pan + 2) * SynthTable::Pi / 8;
        voice->LeftGain = factor * std::cos(angle) * group.Gain * group.Expression;
        voice->RightGain = factor * std::sin(angle) * group.Gain * group.Expression;
        voice->Event = midiEvent;
        voice->NoteOn(note, velocity);
    }
    // The new or reused voice must be in the rendered part of the list at once.
    VoiceListDirty = true;
}

void MidiMix::NoteOff(MidiTrack track, MidiChannel channel, std::uint8_t note, std::uint8_t velocity) {
    for (auto& groupPtr : Synths) {
        MidiSynth& group = *groupPtr;
        if (!group.Selects(track, channel)) continue;
        for (auto& v : group.Voices) {
            // Held voices are skipped and one voice is released per group, so two strikes of a key
            // take two note-offs, even with the pedal down.
            if (v->Note != note || !v->IsOn || v->Sustained) continue;
            if (group.Sustain) group.Hold(*v);
            else v->NoteOff(note, velocity);
            break;
        }
    }
    VoiceListDirty = true;
}

// Partitions in place: entries before front are unfinished, those from back on are finished. With
// A and C finished, A B C D becomes D B C A and ActiveCount is 2. The tests also refresh the
// Finished flags that PickVoice reads.
void MidiMix::SortVoiceList() {
    std::size_t front = 0, back = Voices.size();
    while (front < back) {
        if (!Voices[front]->IsFinished()) {
            ++front;
            continue;
        }
        --back;
        while (back > front && Voices[back]->IsFinished()) --back;
        if (back > front) {
            std::swap(Voices[front], Voices[back]);
            ++front;
        }
    }
    ActiveCount = static_cast<int>(front);
    VoiceListDirty = false;
    // A released voice can fade out without another event, so the list stays dirty and is tested
    // again at the next render.
    for (int i = 0; i < ActiveCount; ++i)
        if (!Voices[static_cast<std::size_t>(i)]->IsOn) VoiceListDirty = true;
}

double MidiMix::Render(bool flag) {
    if (VoiceListDirty) SortVoiceList();
    double sum = 0;
    for (int i = 0; i < ActiveCount; ++i) sum += Voices[static_cast<std::size_t>(i)]->Render(flag);
    return sum;
}

// Call it after Render with the same flag: it does not sort, and a mono voice reuses its left
// sample.
double MidiMix::RenderRight(bool flag) {
    double sum = 0;
    for (int i = 0; i < ActiveCount; ++i) sum += Voices[static_cast<std::size_t>(i)]->RenderRight(flag);
    return sum;
}

void MidiMix::Process(std::span<float> buffer) {
    const std::size_t expected = static_cast<std::size_t>(SynthConfig::BufferSize) * 2;
    if (buffer.size() != expected)
        throw std::invalid_argument("the mixer renders " + std::to_string(expected / 2) +
                                    " stereo frames; the buffer holds " + std::to_string(buffer.size()) + " samples");
    if (VoiceListDirty) SortVoiceList();
    for (int i = 0; i < ActiveCount; ++i) Voices[static_cast<std::size_t>(i)]->Process(buffer);
}

void MidiMix::MidiEventHandler(const MidiEvent& midiEvent) {
    const std::uint8_t status = midiEvent.StatusByte;
    const MidiTrack track = midiEvent.GetMidiTrack();
    const MidiChannel channel = midiEvent.GetMidiChannel();
    if (status >= 0x90 && status <= 0x9F) {
        NoteOn(track, channel, midiEvent.DataByte1, midiEvent.DataByte2, midiEvent);
    } else if (status >= 0x80 && status <= 0x8F) {
        NoteOff(track, channel, midiEvent.DataByte1, midiEvent.DataByte2);
    } else {
        for (auto& group : Synths)
            if (group->Selects(track, channel)) group->MidiEventHandler(midiEvent);
    }
}

}  // namespace Dozud::Synth
