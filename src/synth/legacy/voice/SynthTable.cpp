/*
 * Fills the pitch and gain tables from closed formulas and stores the shared rates. Each table is
 * a function-local static, so the first call computes it and later calls return the same array.
 */
#include "synth/legacy/voice/SynthTable.h"

#include "synth/legacy/voice/SynthConfig.h"

namespace Dozud::Synth {

void SynthConfig::Init(double sampleRate, int bufferSize) {
    SampleRate = sampleRate;
    SampleRateRecip = 1.0 / sampleRate;
    BufferSize = bufferSize;
}

namespace {
template <std::size_t N, class F>
std::array<double, N> Table(F f) {
    std::array<double, N> t{};
    for (std::size_t i = 0; i < N; ++i) t[i] = f(static_cast<double>(i));
    return t;
}
}  // namespace

const std::array<double, 128>& SynthTable::Note2Freq() {
    // Note 69 gives 440 Hz and note 81, twelve steps up, 880 Hz.
    static const auto t = Table<128>([](double i) { return 440.0 * std::pow(2.0, (i - 69) / 12); });
    return t;
}
const std::array<double, 256>& SynthTable::Semi2Pitc() {
    static const auto t = Table<256>([](double i) { return std::pow(2.0, (i - 128) / 12); });
    return t;
}
const std::array<double, 256>& SynthTable::Cent2Pitc() {
    static const auto t = Table<256>([](double i) { return std::pow(2.0, (i - 128) / 1200); });
    return t;
}
const std::array<double, 128>& SynthTable::Velc2Gain() {
    // Velocity 0 skips the logarithm, which has no finite value there. Velocity 127 gives 0
    // decibels and gain 1; 64 gives about -11.9 decibels and gain 0.168.
    static const auto t = Table<128>(
        [](double i) { return i == 0 ? 0.0 : SynthTable::Deci2Gain(40 * std::log10(i / 127)); });
    return t;
}
const std::array<double, 128>& SynthTable::Pcnt2Gain() {
    static const auto t = Table<128>([](double i) { return i / 127; });
    return t;
}

}  // namespace Dozud::Synth
