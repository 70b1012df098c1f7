#pragma once
// Envelopes shape the component they wrap, their Source. They work in both
// protocols: Process scales the buffer the source filled, Render scales the
// source's sample and steps the envelope once per flag.

#include <limits>

#include "synth/legacy/voice/MidiComponent.h"

namespace Dozud::Synth {

class SourcedComponent : public MidiComponent {
public:
    ComponentPtr Source;

    void Init(double sampleRate) override;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    void NoteOff(std::uint8_t note, std::uint8_t velocity) override;
    void Process(std::span<float> buffer) override;

protected:
    double SourceSample(bool flag) { return Source ? Source->Render(flag) : 0.0; }
};

class ReleaseEnvelope : public SourcedComponent {
public:
    double Release = 0;  // seconds
    int releaseSample = 0;
    int releaseCounter = -1;

    void Init(double sampleRate) override;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    void NoteOff(std::uint8_t note, std::uint8_t velocity) override;
    bool IsFinished() override { return releaseCounter <= 0; }
    void Process(std::span<float> buffer) override;

protected:
    double RenderSample(bool flag) override;

private:
    double NextGain();
};

// Attack, hold, decay, sustain and release, with a hold of 0 for the plain
// ADSR shape.
class AhdsrEnvelope : public SourcedComponent {
public:
    double Attack = 0, Hold = 0, Decay = 0, Sustain = 1, Release = 0;  // seconds; Sustain a level
    int attackSample = 0, holdSample = 0, decaySample = 0, releaseSample = 0;
    double decayDrop = 0;
    double releaseDrop = 0;
    int onLength = 0;
    int onCounter = 0;
    int offCounter = std::numeric_limits<int>::max();

    void Init(double sampleRate) override;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    void NoteOff(std::uint8_t note, std::uint8_t velocity) override;
    bool IsFinished() override { return offCounter >= releaseSample; }
    void Process(std::span<float> buffer) override;

protected:
    double RenderSample(bool flag) override;

private:
    double OnGain() const;
    double NextGain();
};

class AdsrEnvelope : public AhdsrEnvelope {};

}  // namespace Dozud::Synth
