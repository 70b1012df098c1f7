#pragma once
// The legacy filters over a Source component: a biquad of seven shapes and a
// one-pole low or high pass.

#include <span>

#include "synth/legacy/voice/Envelopes.h"

namespace Dozud::Synth {

enum class FilterType { LowPass = 0, HighPass = 1, BandPass = 2, Notch = 3, Peak = 4, LowShelf = 5, HighShelf = 6 };

struct BiquadCoeffs {
    double a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
};

class BiquadFilter : public SourcedComponent {
public:
    FilterType Type = FilterType::LowPass;
    double Fc = 1000;
    double Q = 0.707;
    double PeakGain = 0;  // decibels
    double a0 = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
    double z1 = 0, z2 = 0;

    // Fc is kept below the Nyquist frequency and Q above zero, where the
    // formulas stay finite and the filter stable.
    static BiquadCoeffs CalcCoeffs(double sampleRate, FilterType type, double fc, double q, double peakGain);
    // Filters samples in place; the filter's state is first settled on a copy
    // of the signal's second half, so the start is not a step from silence.
    static void Process(std::span<double> samples, double sampleRate, FilterType type, double fc, double q,
                        double peakGain);

    void Init(double sampleRate) override;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    bool IsFinished() override;
    double RenderOne(double input);
    void Process(std::span<float> buffer) override;

protected:
    double RenderSample(bool flag) override { return RenderOne(SourceSample(flag)); }
};

struct OnePoleCoeffs {
    double a0 = 0, b1 = 0;
};

class OnePoleFilter : public SourcedComponent {
public:
    FilterType Type = FilterType::LowPass;  // LowPass or HighPass
    double Fc = 1000;
    double a0 = 0, b1 = 0, z1 = 0;

    static OnePoleCoeffs CalcCoeffs(double sampleRate, FilterType type, double fc);
    static void Process(std::span<double> samples, double sampleRate, FilterType type, double fc);

    void Init(double sampleRate) override;
    bool IsFinished() override;
    void Process(std::span<float> buffer) override;

protected:
    double RenderSample(bool flag) override;
};

}  // namespace Dozud::Synth
