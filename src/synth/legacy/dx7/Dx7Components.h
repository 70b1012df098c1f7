#pragma once
// The parts of the six-operator FM voice: the four-stage envelope, the shared
// low-frequency oscillator and the operator. Values that come from a patch
// (levels, rates, speeds, sensitivities, waveforms) are clamped where they
// are set up, before they index a table.

#include <array>
#include <cstdint>
#include <memory>
#include <random>

#include "synth/legacy/voice/MidiComponent.h"

namespace Dozud::Synth::Dx7 {

class Dx7Component : public MidiComponent {
public:
    static constexpr double Pi = SynthTable::Pi;
    static constexpr double Pi2 = SynthTable::Pi2;
    static constexpr double Pi2Recip = 1 / Pi2;
    static constexpr double Dx7SampleRate = 49096;

    double sampleRateDiff = 1;
    double sampleRateDiffRecip = 1;

    void Init(double sampleRate) override;
};

class Dx7Envelope : public Dx7Component {
public:
    static constexpr int EnvelopeOff = 4;
    static const std::array<int, 100> Level2ScaledLevel;
    static const std::array<float, 3841> ScaledLevel2Gain;

    std::array<int, 4> Levels{99, 99, 99, 0};
    std::array<int, 4> Rates{99, 99, 99, 99};
    int state = EnvelopeOff;
    double level = 0;
    double targetLevel = 0;
    double levelStep = 0;
    bool rising = false;

    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    void NoteOff(std::uint8_t note, std::uint8_t velocity) override;
    bool IsFinished() override { return state > 3; }
    void SetState(int s);
    // One step; answers the gain.
    double Step();
    void Process(std::span<float> buffer) override;

protected:
    double RenderSample(bool flag) override { return Step(); }
};

enum class Waveform { Triangle = 0, SawDown = 1, SawUp = 2, Square = 3, Sine = 4, SampleHold = 5 };

class Dx7Lfo : public Dx7Component {
public:
    static constexpr int LfoSampleRate = 441;
    static const std::array<double, 128> LfoFrequencyTable;
    static constexpr std::array<double, 4> LfoAmpModSensTable = {0, 0.238058, 0.46051, 1};
    static constexpr std::array<double, 8> LfoPitchModSensTable = {0,      0.0264, 0.0534, 0.0889,
                                                                   0.1612, 0.2769, 0.4967, 1};

    int LfoSpeed = 0;
    Waveform LfoWaveform = Waveform::Triangle;
    double phase = 0;
    double phaseStep = 0;
    double sampleHoldRandom = 0;

    // Throws std::invalid_argument "Incorrect Waveform" for a waveform out of
    // range, so rendering never has to.
    void Init(double sampleRate) override;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    bool IsFinished() override { return false; }
    double Step();
    void Process(std::span<float> buffer) override;

protected:
    double RenderSample(bool flag) override { return Step(); }

private:
    std::minstd_rand random_{12345};
};

class Dx7Operator : public Dx7Component {
public:
    static constexpr double OCTAVE_1024 = 1.0006771307;

    bool Enabled = true;
    std::shared_ptr<Dx7Envelope> Envelope = std::make_shared<Dx7Envelope>();
    std::shared_ptr<Dx7Lfo> Lfo = std::make_shared<Dx7Lfo>();
    int LfoAmpModSens = 0, LfoAmpModDepth = 0, LfoPitchModSens = 0, LfoPitchModDepth = 0, Detune = 0, Transpose = 0;
    double FixedFrequency = -1;
    double FrequencyRatio = 1;
    double ControllerModVal = 0;
    double OutputLevel = 1;
    double VelocitySens = 7;
    double outputGain = 0;
    double AmplitudeLeft = 1, AmplitudeRight = 1;
    double Modulation = 0;
    double FeedbackRatio = 0;
    double feedback = 0;
    double phase = 0, phaseStep = 0;
    // Each operator keeps its own LFO depths: one operator's sensitivity does
    // not change what the others hear.
    double lfoAmpGain = 0, lfoPitchGain = 1;

    void Init(double sampleRate) override;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    void NoteOff(std::uint8_t note, std::uint8_t velocity) override;
    bool IsFinished() override { return Envelope->IsFinished(); }
    // One sample with modulation m, envelope gain e and LFO value l.
    double Step(double m, double e, double l);

protected:
    double RenderSample(bool flag) override;
};

}  // namespace Dozud::Synth::Dx7
