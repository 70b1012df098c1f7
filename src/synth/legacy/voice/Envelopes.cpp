/*
 * Scales the output of a wrapped source by a gain that moves one step per sample. SourcedComponent
 * passes each call on to the source, and the envelopes build on that, with NextGain serving both
 * Process and RenderSample. Init turns seconds into sample counts, so changed times take effect
 * only after another Init.
 */
#include "synth/legacy/voice/Envelopes.h"

namespace Dozud::Synth {

void SourcedComponent::Init(double sampleRate) {
    MidiComponent::Init(sampleRate);
    if (Source) Source->Init(sampleRate);
}
void SourcedComponent::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    MidiComponent::NoteOn(note, velocity);
    if (Source) Source->NoteOn(note, velocity);
}
void SourcedComponent::NoteOff(std::uint8_t note, std::uint8_t velocity) {
    MidiComponent::NoteOff(note, velocity);
    if (Source) Source->NoteOff(note, velocity);
}
void SourcedComponent::Process(std::span<float> buffer) {
    if (Source) Source->Process(buffer);
}

void ReleaseEnvelope::Init(double sampleRate) {
    SourcedComponent::Init(sampleRate);
    releaseSample = static_cast<int>(Release * sampleRate);
}
void ReleaseEnvelope::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    SourcedComponent::NoteOn(note, velocity);
    // Loading the counter now keeps IsFinished false while the note is held.
    releaseCounter = releaseSample;
}
void ReleaseEnvelope::NoteOff(std::uint8_t note, std::uint8_t velocity) {
    SourcedComponent::NoteOff(note, velocity);
    releaseCounter = releaseSample;
}

double ReleaseEnvelope::NextGain() {
    if (IsOn) return 1;
    if (releaseCounter <= 0 || releaseSample <= 0) return 0;
    double gain = static_cast<double>(releaseCounter) / releaseSample;
    --releaseCounter;
    return gain;
}

double ReleaseEnvelope::RenderSample(bool flag) { return SourceSample(flag) * NextGain(); }

void ReleaseEnvelope::Process(std::span<float> buffer) {
    SourcedComponent::Process(buffer);
    // The gain is 1 while the note is on, so the source's buffer stands as it is.
    if (IsOn) return;
    for (float& s : buffer) s = static_cast<float>(s * NextGain());
}

void AhdsrEnvelope::Init(double sampleRate) {
    SourcedComponent::Init(sampleRate);
    attackSample = static_cast<int>(Attack * sampleRate);
    holdSample = static_cast<int>(Hold * sampleRate);
    decaySample = static_cast<int>(Decay * sampleRate);
    releaseSample = static_cast<int>(Release * sampleRate);
    decayDrop = 1 - Sustain;
    onLength = attackSample + holdSample + decaySample;
}

void AhdsrEnvelope::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    SourcedComponent::NoteOn(note, velocity);
    onCounter = 0;
    offCounter = 0;
}

void AhdsrEnvelope::NoteOff(std::uint8_t note, std::uint8_t velocity) {
    // Must be read before the note-off is passed on. The release then starts from the level
    // reached: a note let go 50 samples into an attack of 100 fades from 0.5, not from 1.
    releaseDrop = OnGain();
    SourcedComponent::NoteOff(note, velocity);
}

double AhdsrEnvelope::OnGain() const {
    // Also keeps the divisions below from meeting a zero length: with no decay, the counter has
    // reached onLength before the last line could run.
    if (onCounter >= onLength) return Sustain;
    if (onCounter < attackSample) return static_cast<double>(onCounter) / attackSample;
    int intoDecay = onCounter - attackSample - holdSample;
    if (intoDecay < 0) return 1;
    return 1 - decayDrop * intoDecay / decaySample;
}

double AhdsrEnvelope::NextGain() {
    if (IsOn) {
        double gain = OnGain();
        // Stops at onLength, so a long note cannot overflow the counter.
        if (onCounter < onLength) ++onCounter;
        return gain;
    }
    // A release of 0 samples returns here, before the division. With 100 samples and a releaseDrop
    // of 0.5, the gain at offCounter 50 is 0.25.
    if (offCounter >= releaseSample) return 0;
    double gain = (1 - static_cast<double>(offCounter) / releaseSample) * releaseDrop;
    ++offCounter;
    return gain;
}

double AhdsrEnvelope::RenderSample(bool flag) { return SourceSample(flag) * NextGain(); }

void AhdsrEnvelope::Process(std::span<float> buffer) {
    SourcedComponent::Process(buffer);
    for (float& s : buffer) s = static_cast<float>(s * NextGain());
}

}  // namespace Dozud::Synth
