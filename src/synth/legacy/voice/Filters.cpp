/*
 * Filters a source's output, or a plain array of samples, with a two-pole or a one-pole filter.
 * CalcCoeffs turns the settings into coefficients once in Init, so a changed cutoff needs another
 * Init. The running state lives in the component between buffers, while the static Process
 * functions start with state of their own.
 */
#include "synth/legacy/voice/Filters.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Dozud::Synth {

namespace {
// Stays just below half the sample rate, where the tangent in the biquad design would run off to
// infinity. At 48000 Hz the limit is 23520 Hz.
double ClampFc(double fc, double sampleRate) { return std::clamp(fc, 0.0, sampleRate * 0.49); }
}  // namespace

// The a values weight the input and the b values the past output, all divided by the leading
// feedback term so that it need not be stored. The shelves use m, which has a fixed slope, and so
// ignore q.
BiquadCoeffs BiquadFilter::CalcCoeffs(double sampleRate, FilterType type, double fc, double q, double peakGain) {
    fc = ClampFc(fc, sampleRate);
    // Keeps the divisions by q finite when it is 0 or negative.
    q = std::max(q, 1e-3);
    const double K = std::tan(SynthTable::Pi * fc / sampleRate);
    // The gain is taken without its sign, so 20 dB and -20 dB both give 10; the sign picks the
    // branch in the peak and shelf cases.
    const double V = std::pow(10.0, std::abs(peakGain) / 20);
    const double n = 1 / (1 + K / q + K * K);
    const double m = 1 / (1 + std::sqrt(2.0) * K + K * K);
    const double r2 = std::sqrt(2.0), r2v = std::sqrt(2 * V);
    BiquadCoeffs c;
    switch (type) {
        case FilterType::LowPass:
            // The three input weights add up to 1 + b1 + b2, so a constant signal passes at gain
            // 1.
            c.a0 = K * K * n;
            c.a1 = 2 * c.a0;
            c.a2 = c.a0;
            c.b1 = 2 * (K * K - 1) * n;
            c.b2 = (1 - K / q + K * K) * n;
            break;
        case FilterType::HighPass:
            // The weights 1, -2, 1 cancel a constant signal.
            c.a0 = n;
            c.a1 = -2 * c.a0;
            c.a2 = c.a0;
            c.b1 = 2 * (K * K - 1) * n;
            c.b2 = (1 - K / q + K * K) * n;
            break;
        case FilterType::BandPass:
            c.a0 = K / q * n;
            c.a1 = 0;
            c.a2 = -c.a0;
            c.b1 = 2 * (K * K - 1) * n;
            c.b2 = (1 - K / q + K * K) * n;
            break;
        case FilterType::Notch:
            c.a0 = (1 + K * K) * n;
            c.a1 = 2 * (K * K - 1) * n;
            c.a2 = c.a0;
            c.b1 = c.a1;
            c.b2 = (1 - K / q + K * K) * n;
            break;
        case FilterType::Peak:
            if (peakGain >= 0) {
                c.a0 = (1 + V * K / q + K * K) * n;
                c.a1 = 2 * (K * K - 1) * n;
                c.a2 = (1 - V * K / q + K * K) * n;
                c.b1 = c.a1;
                c.b2 = (1 - K / q + K * K) * n;
            } else {
                // A cut is the matching boost with the input and feedback sides exchanged, so +6
                // dB followed by -6 dB at the same fc and q cancels out. The shelves do the same.
                const double n2 = 1 / (1 + V * K / q + K * K);
                c.a0 = (1 + K / q + K * K) * n2;
                c.a1 = 2 * (K * K - 1) * n2;
                c.a2 = (1 - K / q + K * K) * n2;
                c.b1 = c.a1;
                c.b2 = (1 - V * K / q + K * K) * n2;
            }
            break;
        case FilterType::LowShelf:
            if (peakGain >= 0) {
                // Boosts the lows by V and leaves the top of the spectrum at gain 1; the high
                // shelf mirrors this.
                c.a0 = (1 + r2v * K + V * K * K) * m;
                c.a1 = 2 * (V * K * K - 1) * m;
                c.a2 = (1 - r2v * K + V * K * K) * m;
                c.b1 = 2 * (K * K - 1) * m;
                c.b2 = (1 - r2 * K + K * K) * m;
            } else {
                const double m2 = 1 / (1 + r2v * K + V * K * K);
                c.a0 = (1 + r2 * K + K * K) * m2;
                c.a1 = 2 * (K * K - 1) * m2;
                c.a2 = (1 - r2 * K + K * K) * m2;
                c.b1 = 2 * (V * K * K - 1) * m2;
                c.b2 = (1 - r2v * K + V * K * K) * m2;
            }
            break;
        case FilterType::HighShelf:
            if (peakGain >= 0) {
                c.a0 = (V + r2v * K + K * K) * m;
                c.a1 = 2 * (K * K - V) * m;
                c.a2 = (V - r2v * K + K * K) * m;
                c.b1 = 2 * (K * K - 1) * m;
                c.b2 = (1 - r2 * K + K * K) * m;
            } else {
                const double m2 = 1 / (V + r2v * K + K * K);
                c.a0 = (1 + r2 * K + K * K) * m2;
                c.a1 = 2 * (K * K - 1) * m2;
                c.a2 = (1 - r2 * K + K * K) * m2;
                c.b1 = 2 * (K * K - V) * m2;
                c.b2 = (V - r2v * K + K * K) * m2;
            }
            break;
    }
    return c;
}

void BiquadFilter::Init(double sampleRate) {
    SourcedComponent::Init(sampleRate);
    BiquadCoeffs c = CalcCoeffs(sampleRate, Type, Fc, Q, PeakGain);
    a0 = c.a0, a1 = c.a1, a2 = c.a2, b1 = c.b1, b2 = c.b2;
}

void BiquadFilter::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    // The state is cleared only for a note that starts from silence, as a jump to 0 in a sounding
    // note would click. The test precedes the base call so that it sees the state the note found.
    if (!IsOn) z1 = z2 = 0;
    SourcedComponent::NoteOn(note, velocity);
}

bool BiquadFilter::IsFinished() {
    // The filter adds no tail of its own: it ends with its source, and without one it counts as
    // finished.
    if (Source && Source->IsOn) return false;
    return !Source || Source->IsFinished();
}

double BiquadFilter::RenderOne(double x) {
    // Transposed direct form II. The order matters, because z1 needs the z2 of the previous sample
    // before the last line replaces it.
    double y = a0 * x + z1;
    z1 = a1 * x + z2 - b1 * y;
    z2 = a2 * x - b2 * y;
    return y;
}

void BiquadFilter::Process(std::span<float> buffer) {
    SourcedComponent::Process(buffer);
    for (float& s : buffer) s = static_cast<float>(RenderOne(s));
}

void BiquadFilter::Process(std::span<double> samples, double sampleRate, FilterType type, double fc, double q,
                           double peakGain) {
    BiquadFilter f;
    BiquadCoeffs c = CalcCoeffs(sampleRate, type, fc, q, peakGain);
    f.a0 = c.a0, f.a1 = c.a1, f.a2 = c.a2, f.b1 = c.b1, f.b2 = c.b2;
    // Warm up on a copy: filtering the array itself twice would filter its
    // first half two times over.
    const std::vector<double> warmUp(samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2), samples.end());
    // Leaves the state as if the array had just played, so its first sample follows its last as in
    // a repeating cycle. For 2048 samples, 1024 to 2047 run first and their output is dropped.
    for (double x : warmUp) f.RenderOne(x);
    for (double& x : samples) x = f.RenderOne(x);
}

// Knows only low-pass and high-pass; for another type the coefficients keep their defaults.
OnePoleCoeffs OnePoleFilter::CalcCoeffs(double sampleRate, FilterType type, double fc) {
    fc = ClampFc(fc, sampleRate);
    OnePoleCoeffs c;
    if (type == FilterType::LowPass) {
        c.b1 = std::exp(-SynthTable::Pi2 * fc / sampleRate);
        // Makes the gain exactly 1 for a constant signal. At an fc of 0, b1 is 1 and a0 is 0, so
        // no input gets through.
        c.a0 = 1 - c.b1;
    } else if (type == FilterType::HighPass) {
        double x = std::exp(-SynthTable::Pi2 * (0.5 - fc / sampleRate));
        // The negative feedback turns the low-pass upside down in frequency, with gain 1 at half
        // the sample rate. At a quarter of the rate x is about 0.208, the same as b1 in the
        // low-pass.
        c.b1 = -x;
        c.a0 = 1 - x;
    }
    return c;
}

void OnePoleFilter::Init(double sampleRate) {
    SourcedComponent::Init(sampleRate);
    OnePoleCoeffs c = CalcCoeffs(sampleRate, Type, Fc);
    a0 = c.a0;
    b1 = c.b1;
}

bool OnePoleFilter::IsFinished() {
    if (Source && Source->IsOn) return false;
    return !Source || Source->IsFinished();
}

double OnePoleFilter::RenderSample(bool flag) {
    // The output is itself the state, so z1 carries over from one call to the next.
    z1 = a0 * SourceSample(flag) + b1 * z1;
    return z1;
}

void OnePoleFilter::Process(std::span<float> buffer) {
    SourcedComponent::Process(buffer);
    for (float& s : buffer) {
        z1 = a0 * s + b1 * z1;
        s = static_cast<float>(z1);
    }
}

void OnePoleFilter::Process(std::span<double> samples, double sampleRate, FilterType type, double fc) {
    OnePoleCoeffs c = CalcCoeffs(sampleRate, type, fc);
    // Starts from silence, without the warm-up of the biquad version, so the first samples carry
    // the filter's settling.
    double y = 0;
    for (double& x : samples) {
        y = c.a0 * x + c.b1 * y;
        x = y;
    }
}

}  // namespace Dozud::Synth
