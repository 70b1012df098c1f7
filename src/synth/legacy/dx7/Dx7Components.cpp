/*
 * Renders one FM operator sample by sample: a sine whose phase is shifted by modulation and by its
 * own previous output, scaled by a four-stage envelope and swayed by a low-frequency oscillator.
 * The operator passes Init, NoteOn and NoteOff on to its envelope and oscillator, then draws one
 * value from both per sample. Init must come before NoteOn, because step sizes derive from the
 * sample rate. Patch values are turned into steps and gains in Init, NoteOn and SetState, so
 * changing a field later has no effect until the matching call.
 */
#include "synth/legacy/dx7/Dx7Components.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Dozud::Synth::Dx7 {

namespace {
// Piecewise interpolation in the logarithm between known points: monotonic
// and smooth enough for tables given only at a few entries.
template <std::size_t N>
double LogInterpolate(const std::array<std::pair<int, double>, N>& points, int i) {
    // Points must ascend in x and have positive y, since the logarithm is taken. For i = 10
    // between (2, 0.311474) and (19, 3.051722), t is 8/17 and the result about 0.91.
    for (std::size_t k = 0; k + 1 < N; ++k) {
        auto [x0, y0] = points[k];
        auto [x1, y1] = points[k + 1];
        if (i >= x0 && i <= x1) {
            double t = static_cast<double>(i - x0) / (x1 - x0);
            return std::exp(std::log(y0) + t * (std::log(y1) - std::log(y0)));
        }
    }
    return points.back().second;
}
}  // namespace

void Dx7Component::Init(double sampleRate) {
    MidiComponent::Init(sampleRate);
    // Scales steps defined per sample at 49096 Hz to the output rate: at 48000 Hz it is about
    // 1.023.
    sampleRateDiff = Dx7SampleRate / sampleRate;
    sampleRateDiffRecip = sampleRate / Dx7SampleRate;
}

const std::array<int, 100> Dx7Envelope::Level2ScaledLevel = [] {
    std::array<int, 100> t{};
    const int low[20] = {0, 5, 9, 13, 17, 20, 23, 25, 27, 29, 31, 33, 35, 37, 39, 41, 42, 43, 45, 46};
    // From 20 up the scale is linear: 20 gives 48 and 99 gives 127, which SetState turns into 127
    // * 32 - 224 = 3840, the last index of the gain table.
    for (int i = 0; i < 100; ++i) t[static_cast<std::size_t>(i)] = i < 20 ? low[i] : i + 28;
    return t;
}();

const std::array<float, 3841> Dx7Envelope::ScaledLevel2Gain = [] {
    std::array<float, 3841> t{};
    // The argument is zero at index 3824 and runs from -89.864 at index 0 to 0.376 at 3840.
    for (int i = 0; i < 3841; ++i)
        t[static_cast<std::size_t>(i)] = static_cast<float>(SynthTable::Deci2Gain((i - 3824) * 0.0235));
    return t;
}();

void Dx7Envelope::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    MidiComponent::NoteOn(note, velocity);
    // The level must be cleared before SetState, which compares it with the target to choose the
    // direction.
    level = 0;
    levelStep = 0;
    SetState(0);
}

void Dx7Envelope::NoteOff(std::uint8_t note, std::uint8_t velocity) {
    IsOn = false;
    // Release starts from the current level, whichever stage was running.
    SetState(3);
}

void Dx7Envelope::SetState(int s) {
    state = s;
    // Stage 4 means finished and has no target or rate to load.
    if (s > 3) return;
    const int l = std::clamp(Levels[static_cast<std::size_t>(s)], 0, 99);
    const int r = std::clamp(Rates[static_cast<std::size_t>(s)], 0, 99);
    targetLevel = std::max(0, Level2ScaledLevel[static_cast<std::size_t>(l)] * 32 - 224);
    rising = targetLevel > level;
    // The step doubles about every 6.2 rate units: rate 0 gives 1/2048 and rate 99 about 28.9,
    // before scaling to the sample rate.
    levelStep = std::pow(2.0, r * 41.0 / 64 / 4) / 2048 * sampleRateDiff;
}

double Dx7Envelope::Step() {
    // Stage 3 waits while the note is held, so the level of stage 2 is sustained until NoteOff.
    if (state < 3 || (state == 3 && !IsOn)) {
        bool reached;
        if (rising) {
            // Rising is fast at first and slows near the target: from 0 to 3840 the factor falls
            // from 17 to 2. It never drops below 2, so the target is reached.
            level += levelStep * ((targetLevel - level) / 256 + 2);
            reached = level >= targetLevel;
        } else {
            level -= levelStep;
            reached = level <= targetLevel;
        }
        if (reached) {
            level = targetLevel;
            SetState(state + 1);
        }
    }
    return ScaledLevel2Gain[static_cast<std::size_t>(std::clamp(static_cast<int>(level), 0, 3840))];
}

void Dx7Envelope::Process(std::span<float> buffer) {
    for (float& s : buffer) s = static_cast<float>(Step());
}

const std::array<double, 128> Dx7Lfo::LfoFrequencyTable = [] {
    static constexpr std::array<std::pair<int, double>, 8> known = {{{0, 0.062506},
                                                                     {1, 0.124815},
                                                                     {2, 0.311474},
                                                                     {19, 3.051722},
                                                                     {49, 7.73994},
                                                                     {79, 23.8088},
                                                                     {98, 45.9962},
                                                                     {99, 47.1744}}};
    std::array<double, 128> t{};
    // Entries 100 to 127 repeat entry 99, so a speed clamped to 0..127 has a valid entry.
    for (int i = 0; i < 128; ++i) t[static_cast<std::size_t>(i)] = LogInterpolate(known, std::min(i, 99));
    return t;
}();

void Dx7Lfo::Init(double sampleRate) {
    Dx7Component::Init(sampleRate);
    if (static_cast<int>(LfoWaveform) < 0 || static_cast<int>(LfoWaveform) > 5)
        throw std::invalid_argument("Incorrect Waveform");
    phaseStep = Pi2 * LfoFrequencyTable[static_cast<std::size_t>(std::clamp(LfoSpeed, 0, 127))] / sampleRate;
}

void Dx7Lfo::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    MidiComponent::NoteOn(note, velocity);
    // The held random value is kept, so a sample-and-hold note begins with the previous one.
    phase = 0;
}

double Dx7Lfo::Step() {
    const double p = phase;
    double v = 0;
    switch (LfoWaveform) {
        // Goes from -1 at phase 0 up to 1 at Pi and back; both branches give 1 at Pi.
        case Waveform::Triangle: v = p < Pi ? 4 * p / Pi2 - 1 : -4 * p / Pi2 + 3; break;
        case Waveform::SawDown: v = -2 * p / Pi2 + 1; break;
        case Waveform::SawUp: v = 2 * p / Pi2 - 1; break;
        // One sign in both protocols: low in the first half of the period.
        case Waveform::Square: v = p < Pi ? -1 : 1; break;
        case Waveform::Sine: v = std::sin(p); break;
        case Waveform::SampleHold: v = sampleHoldRandom; break;
    }
    phase += phaseStep;
    if (phase > Pi2) {
        phase -= Pi2;
        if (LfoWaveform == Waveform::SampleHold)
            sampleHoldRandom = 1 - 2 * std::uniform_real_distribution<double>(0.0, 1.0)(random_);
    }
    return v;
}

void Dx7Lfo::Process(std::span<float> buffer) {
    for (float& s : buffer) s = static_cast<float>(Step());
}

void Dx7Operator::Init(double sampleRate) {
    Dx7Component::Init(sampleRate);
    Envelope->Init(sampleRate);
    Lfo->Init(sampleRate);
    // Full sensitivity and depth with no controller give 1, the deepest tremolo without the
    // controller.
    lfoAmpGain = std::clamp(LfoAmpModSens, 0, 3) / 3.0 * (ControllerModVal + std::clamp(LfoAmpModDepth, 0, 99) / 99.0);
    // Used in Step as the base of a power: 1 means no vibrato, while 2 doubles the pitch at l = 1
    // and halves it at l = -1.
    lfoPitchGain = Dx7Lfo::LfoPitchModSensTable[static_cast<std::size_t>(std::clamp(LfoPitchModSens, 0, 7))] *
                       (ControllerModVal + std::clamp(LfoPitchModDepth, 0, 99) / 99.0) +
                   1;
}

void Dx7Operator::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    const int n = SynthTable::Clmp2Note(note + Transpose);
    const int v = std::min<int>(velocity, 127);
    MidiComponent::NoteOn(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(v));
    feedback = 0;
    phase = 0;
    // A positive fixed frequency bypasses note, ratio and detune. Otherwise one detune unit is
    // 1/1024 octave.
    const double frequency = FixedFrequency > 0
                                 ? FixedFrequency
                                 : SynthTable::NoteFreq(n) * FrequencyRatio * std::pow(OCTAVE_1024, Detune);
    phaseStep = Pi2 * frequency / SampleRate;
    // With sensitivity 7, velocity 99 gives OutputLevel, 0 gives silence and 127 about 1.28 times
    // OutputLevel; sensitivity 0 ignores velocity.
    outputGain = OutputLevel * ((v / 99.0 - 1) * VelocitySens / 7 + 1);
    Envelope->NoteOn(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(v));
    Lfo->NoteOn(static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(v));
}

void Dx7Operator::NoteOff(std::uint8_t note, std::uint8_t velocity) {
    IsOn = false;
    Envelope->NoteOff(note, velocity);
    Lfo->NoteOff(note, velocity);
}

double Dx7Operator::Step(double m, double e, double l) {
    // The last factor only attenuates for gains up to 1: at gain 1 it is 1 for l = -1 and 0 for l
    // = 1.
    const double v = e * std::sin(phase + feedback + m) * ((l + 1) * lfoAmpGain * -0.5 + 1);
    // Taken before outputGain, so velocity and output level do not alter the feedback timbre.
    feedback = FeedbackRatio * v;
    phase += phaseStep * std::pow(lfoPitchGain, l);
    if (phase >= Pi2) phase -= Pi2;
    return v * outputGain;
}

double Dx7Operator::RenderSample(bool flag) { return Step(Modulation, Envelope->Render(flag), Lfo->Render(flag)); }

}  // namespace Dozud::Synth::Dx7
