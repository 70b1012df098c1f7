#include "synth/Sf2Filter.h"

#include <algorithm>
#include <cmath>

namespace Dozud::V3 {

namespace {

// tan(x) for 0 <= x < pi/2, within about 1e-10 of it: a rational (Pade)
// form on [0, pi/4], and 1 / tan(pi/2 - x) above (the fraction turned over,
// not divided twice). A quarter of the library
// call's cost, and this runs every 256 frames of every voice whose cut-off
// moves.
double Tangent(double x) {
    constexpr double quarter = 0.78539816339744831;
    const bool high = x > quarter;
    const double y = high ? 2 * quarter - x : x;
    const double y2 = y * y;
    const double num = y * (135135 + y2 * (-17325 + y2 * (378 - y2)));
    const double den = 135135 + y2 * (-62370 + y2 * (3150 - 28 * y2));
    return high ? den / num : num / den;
}

}  // namespace

void Sf2Filter::Set(const Sf2Table& table, float sampleSampleRate, float cutoff, float resonance) {
    fc = cutoff;
    float limited = std::min(cutoff, FC_LIMIT * table.sampleRate);
    limited = std::min(limited, FC_LIMIT * sampleSampleRate);
    // A cut-off that moves above the limit leaves the coefficients as they are.
    if (limited == limitedFc && resonance == q) return;
    limitedFc = limited;
    q = resonance;
    const double w = Tangent(static_cast<double>(Sf2Table::Pi * limited * table.sampleRateRecip));
    const double w2 = w * w;
    double r = q > 0 ? q : 1.0;
    // The poles stay at least POLE_MARGIN inside the unit circle (b2 is their
    // radius squared): closer, the coefficients rounded to float can put
    // them on it or outside, and the filter rings for ever or grows. This
    // only lowers resonances far above what a file asks for at low cut-offs.
    if (r * POLE_MARGIN * (1 + w2) > 2 * w) r = 2 * w / (POLE_MARGIN * (1 + w2));
    const double inverse = 1 / r;
    const double n = 1.0 / (w2 + w * inverse + 1);
    // A resonance raises the level at the cut-off by its own decibels above
    // the pass band. The gain takes back half of them, as SoundFont
    // synthesizers do, so that the peak rises by half the resonance and the
    // pass band falls by half; beyond 24 dB the peak stays at PEAK_GAIN and
    // the pass band falls by the rest. The resonance keeps its height above
    // the pass band and its narrowness, and a tone at the cut-off cannot
    // grow without bound.
    const double compensation = r > 1 ? std::min(std::sqrt(inverse), PEAK_GAIN * inverse) : 1.0;
    a0 = static_cast<float>(w2 * n * compensation);
    a1 = 2 * a0;
    a2 = a0;
    b1 = static_cast<float>(2 * (w2 - 1) * n);
    b2 = static_cast<float>((w2 - w * inverse + 1) * n);
}

}  // namespace Dozud::V3
