#pragma once
// The contract every legacy sound component keeps: note on and off, a
// finished test, and two ways to render. Render(flag) is the per-sample pull
// protocol: the caller flips the flag from one output sample to the next, so
// a component read by several others (a shared envelope, a modulator) is
// computed once per sample. Process(buffer) fills a whole mono buffer.

#include <cstdint>
#include <memory>
#include <span>

#include "synth/legacy/voice/SynthTable.h"

namespace Dozud::Synth {

class MidiComponent {
public:
    virtual ~MidiComponent() = default;

    double SampleRate = 0;
    double SampleRateRecip = 0;
    std::uint8_t Note = 0;
    std::uint8_t Velocity = 0;
    bool IsOn = false;
    bool RenderFlag = false;
    double RenderCache = 0;

    virtual void Init(double sampleRate) {
        SampleRate = sampleRate;
        SampleRateRecip = 1.0 / sampleRate;
    }
    virtual void NoteOn(std::uint8_t note, std::uint8_t velocity) {
        Note = note;
        Velocity = velocity;
        IsOn = true;
    }
    virtual void NoteOff(std::uint8_t note, std::uint8_t velocity) { IsOn = false; }
    virtual bool IsFinished() { return true; }
    // Answers the cached sample when this flag was rendered already.
    virtual double Render(bool flag) {
        if (RenderFlag == flag) return RenderCache;
        RenderFlag = flag;
        RenderCache = RenderSample(flag);
        return RenderCache;
    }
    virtual void Process(std::span<float> buffer) {}

protected:
    // One new sample; called by Render once per flag.
    virtual double RenderSample(bool flag) { return 0; }
};

using ComponentPtr = std::shared_ptr<MidiComponent>;

// Base of the oscillators: a phase advanced by a step in cycles per sample.
class MidiGenerator : public MidiComponent {
public:
    static constexpr int TableLength = 128;
    static constexpr int TableMod = 127;

    int Transpose = 0;  // semitones
    int Tune = 0;       // cents
    double phaseStep = 0;
    double phase = 0;

    static double CalcPhaseStep(int note, int transpose, int tune);
};

}  // namespace Dozud::Synth
