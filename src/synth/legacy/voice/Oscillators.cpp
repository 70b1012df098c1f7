/*
 * Produces waves by moving a phase through a range that the wave defines and mapping it to a
 * value. NoteOn turns the pitch into phaseStep; RenderSample and Process then advance the phase,
 * fold it back below Range() and ask ValueAt for the sample. The tables are filled once, before
 * any note plays.
 */
#include "synth/legacy/voice/Oscillators.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace Dozud::Synth {

void PhaseOscillator::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    // IsOn has to be read before the base NoteOn sets it.
    if (!IsOn) phase = StartPhase();
    // Cycles become range units: 0.01 cycles is 0.04 for the triangle and 1.28 for a 128-entry
    // table.
    phaseStep = CalcPhaseStep(note, Transpose, Tune) * Range();
    MidiGenerator::NoteOn(note, velocity);
}

double PhaseOscillator::RenderSample(bool flag) {
    phase += phaseStep;
    if (phase >= Range()) phase = std::fmod(phase, Range());
    return ValueAt(phase);
}

void PhaseOscillator::Process(std::span<float> buffer) {
    const double range = Range();
    for (float& out : buffer) {
        out = static_cast<float>(ValueAt(phase));
        phase += phaseStep;
        if (phase >= range) phase -= range;
        if (phase >= range) phase = std::fmod(phase, range);  // a step longer than a period
    }
}

double SawGenerator::ValueAt(double p) const { return 2 * (p - std::floor(p + 0.5)); }
double SineGenerator::ValueAt(double p) const { return std::sin(p); }
// Phase 3, where a note starts, gives 0; the wave rises to 1 at phase 0 and falls to -1 at 2.
double TriangleGenerator::ValueAt(double p) const { return std::abs(p - 2) - 1; }

namespace {
template <class F>
std::array<double, MidiGenerator::TableLength> MakeTable(F f) {
    std::array<double, MidiGenerator::TableLength> t{};
    for (int i = 0; i < MidiGenerator::TableLength; ++i) t[static_cast<std::size_t>(i)] = f(static_cast<double>(i));
    return t;
}
constexpr double kLength = MidiGenerator::TableLength;
}  // namespace

// Entry i is i / 128 of a period, so the table repeats without a doubled entry.
const std::array<double, 128> SawTableGenerator::Table_ = MakeTable(
    [](double i) { return 2 * (i / kLength - std::floor(i / kLength + 0.5)); });
const std::array<double, 128> SineTableGenerator::Table_ = MakeTable(
    [](double i) { return std::sin(SynthTable::Pi2 * i / kLength); });
// Adding 3 starts the table at a rising zero: entries 0, 32, 64 and 96 are 0, 1, 0 and -1.
const std::array<double, 128> TriangleTableGenerator::Table_ = MakeTable(
    [](double i) { return std::abs(std::fmod(4 * i / kLength + 3, 4.0) - 2) - 1; });
const std::array<double, 128> WhiteNoiseGenerator::Table_ = [] {
    std::mt19937 random{std::random_device{}()};
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    return MakeTable([&](double) { return uniform(random); });
}();

void WhiteNoiseGenerator::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    TableOscillator::NoteOn(note, velocity);
    // This must follow the base call, which assigns phaseStep anew.
    phaseStep *= Speed;
}

void BandLimitedSqureGenerator::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    PhaseOscillator::NoteOn(note, velocity);
    // P is the period in samples: 441 Hz at 44100 Hz gives 100, so H is 50 and the odd harmonics 1
    // to 49 are summed.
    P = SampleRate / SynthTable::NoteFreq(note);
    H = static_cast<int>(P / 2);
}

double BandLimitedSqureGenerator::Sins(double x, int h) {
    double sum = 0;
    for (int i = 1; i <= h; i += 2) sum += std::sin(i * x) / i;
    return sum;
}

void ConstGenerator::Process(std::span<float> buffer) {
    std::fill(buffer.begin(), buffer.end(), static_cast<float>(Constant));
}

}  // namespace Dozud::Synth
