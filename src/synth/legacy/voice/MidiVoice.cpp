/*
 * Passes a note to one or two components and places their mono output in the stereo field with two
 * gains. The mono constructor stores the same component on both sides, so IsStereo is tested
 * before RightComponent is used; otherwise that component would be started and rendered twice.
 * Samples are pulled by Render and then RenderRight, or a buffer at a time by Process.
 */
#include "synth/legacy/voice/MidiVoice.h"

#include <algorithm>

#include "synth/legacy/voice/BufferControl.h"
#include "synth/legacy/voice/SynthConfig.h"

namespace Dozud::Synth {

// The result is in cycles per output sample: 441 Hz at a rate of 44100 Hz gives 0.01.
double MidiGenerator::CalcPhaseStep(int note, int transpose, int tune) {
    return SynthTable::NoteFreq(note + transpose) * SynthTable::CentPitch(tune) * SynthConfig::SampleRateRecip;
}

void MidiVoice::Init(double sampleRate) {
    MidiComponent::Init(sampleRate);
    if (Component) Component->Init(sampleRate);
    if (IsStereo && RightComponent) RightComponent->Init(sampleRate);
}

void MidiVoice::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    MidiComponent::NoteOn(note, velocity);
    Active = true;
    Finished = false;
    if (Component) Component->NoteOn(note, velocity);
    if (IsStereo && RightComponent) RightComponent->NoteOn(note, velocity);
}

void MidiVoice::NoteOff(std::uint8_t note, std::uint8_t velocity) {
    Sustained = false;
    IsOn = false;
    if (Component) Component->NoteOff(note, velocity);
    if (IsStereo && RightComponent) RightComponent->NoteOff(note, velocity);
}

// This also stores its answer in Finished, by which the mixer finds free voices. A voice held by
// the pedal still has IsOn set and so counts as sounding.
bool MidiVoice::IsFinished() {
    if (IsOn) {
        Active = true;
        return false;
    }
    bool finished = (!Component || Component->IsFinished()) &&
                    (!IsStereo || !RightComponent || RightComponent->IsFinished());
    Active = !finished;
    Finished = finished;
    return finished;
}

double MidiVoice::Render(bool flag) {
    // Kept without gain so that RenderRight can apply RightGain to the same sample of a mono
    // voice.
    leftCache_ = Component ? Component->Render(flag) : 0.0;
    return leftCache_ * LeftGain;
}

double MidiVoice::RenderRight(bool flag) {
    double sample = IsStereo && RightComponent ? RightComponent->Render(flag) : leftCache_;
    return sample * RightGain;
}

void MidiVoice::Process(std::span<float> buffer) {
    // The mixer checks the buffer's length once; a shorter one is filled as
    // far as it goes rather than overrun.
    const std::size_t frames = std::min(static_cast<std::size_t>(SynthConfig::BufferSize), buffer.size() / 2);
    if (!Component) return;
    BufferControl::Lease left;
    Component->Process(left.Span());
    if (IsStereo && RightComponent) {
        // The left buffer stays leased meanwhile, because the loop below reads both.
        BufferControl::Lease right;
        RightComponent->Process(right.Span());
        for (std::size_t k = 0; k < frames; ++k) {
            buffer[2 * k] += static_cast<float>(left[k] * LeftGain);
            buffer[2 * k + 1] += static_cast<float>(right[k] * RightGain);
        }
        return;
    }
    for (std::size_t k = 0; k < frames; ++k) {
        buffer[2 * k] += static_cast<float>(left[k] * LeftGain);
        buffer[2 * k + 1] += static_cast<float>(left[k] * RightGain);
    }
}

std::string MidiVoice::ToString() const {
    return std::string("[MidiVoice: Note=") + std::to_string(Note) + ", IsOn=" + (IsOn ? "True" : "False") +
           ", Active=" + (Active ? "True" : "False") + "]";
}

}  // namespace Dozud::Synth
