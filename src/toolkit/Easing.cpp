/*
 * Computes the eased value for a time t with closed formulas, one switch case per curve. Calc
 * first derives a few shifted and doubled forms of t that the cases share, and the bounce family
 * goes through the BounceOut helper. Nothing is stored between calls, so the result depends on the
 * two arguments alone.
 */
#include "toolkit/Easing.h"

#include <cmath>

namespace Uif {

namespace {

// Sine, cosine and the exponential run in double precision, rounded to float.
float Sin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float Cos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float Exp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }

// Four parabolas of the same steepness, each shifted to its own low point. They meet at 1: at t =
// 4/11 the first gives 7.5625 * 16/121 = 1, and the second gives 0.25 + 0.75.
float BounceOut(float t) {
    if (t < 0.36363637f) return 7.5625f * t * t;
    if (t < 0.72727275f) {
        t -= 0.54545456f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 0.90909094f) {
        t -= 0.8181818f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 0.95454544f;
    return 7.5625f * t * t + 0.984375f;
}

}  // namespace

float Es::Calc(std::int32_t esType, float t) {
    // For t in [0, 1], a runs from 0 to 2, b from -2 to 0, m from -1 to 0 and f from -1 to 1. The
    // InOut cases use a or f before the middle and b or f after it; t = 0.5 itself belongs to the
    // second half.
    const float a = 2.0f * t;
    const float b = 2.0f * t - 2.0f;
    const float m = t - 1.0f;
    const float f = 2.0f * t - 1.0f;
    const bool firstHalf = a < 1.0f;
    switch (esType) {
        // A plain type shares its label with the In phase, here and in the families below.
        case EsType::Quad:
        case EsType::QuadIn: return t * t;
        case EsType::QuadOut: return (2.0f - t) * t;
        case EsType::QuadInOut: return firstHalf ? 0.5f * a * a : 0.5f * (1.0f - (a - 1.0f) * (a - 3.0f));
        case EsType::Cubic:
        case EsType::CubicIn: return t * t * t;
        case EsType::CubicOut: return m * m * m + 1.0f;
        // At t = 0.75, b is -0.5, so the result is 0.5 * (-0.125 + 2) = 0.9375.
        case EsType::CubicInOut: return firstHalf ? 0.5f * a * a * a : 0.5f * (b * b * b + 2.0f);
        case EsType::Quart:
        case EsType::QuartIn: return t * t * t * t;
        case EsType::QuartOut: return 1.0f - m * m * m * m;
        case EsType::QuartInOut: return firstHalf ? 0.5f * a * a * a * a : 0.5f * (2.0f - b * b * b * b);
        case EsType::Quint:
        case EsType::QuintIn: return t * t * t * t * t;
        case EsType::QuintOut: return m * m * m * m * m + 1.0f;
        case EsType::QuintInOut: return firstHalf ? 0.5f * a * a * a * a * a : 0.5f * (b * b * b * b * b + 2.0f);
        case EsType::Sine:
        case EsType::SineIn: return 1.0f - Cos(t * HalfPi);
        case EsType::SineOut: return Sin(t * HalfPi);
        case EsType::SineInOut: return 0.5f * (1.0f - Cos(t * Pi));
        case EsType::Expo:
        // Starts at e^-7, about 0.0009, rather than at exactly 0; ExpoOut ends the same distance
        // below 1.
        case EsType::ExpoIn: return Exp(7.0f * m);
        case EsType::ExpoOut: return 1.0f - Exp(-7.0f * t);
        case EsType::ExpoInOut: return firstHalf ? 0.5f * Exp(7.0f * f) : 0.5f * (2.0f - Exp(-7.0f * f));
        case EsType::Circ:
        case EsType::CircIn: return 1.0f - std::sqrt(1.0f - t * t);
        case EsType::CircOut: return std::sqrt(1.0f - m * m);
        case EsType::CircInOut:
            // The split keeps both roots real: a stays below 1 in the first half, and b lies in
            // [-1, 0] in the second.
            return firstHalf ? 0.5f * (1.0f - std::sqrt(1.0f - a * a)) : 0.5f * (std::sqrt(1.0f - b * b) + 1.0f);
        case EsType::Back:
        // Leaves the range on purpose of the curve: t = 0.5 gives about -0.088, so users of the
        // result must accept values outside [0, 1].
        case EsType::BackIn: return t * t * (2.70158f * t - 1.70158f);
        case EsType::BackOut: return m * m * (2.70158f * m + 1.70158f) + 1.0f;
        case EsType::BackInOut:
            return firstHalf ? 0.5f * a * a * (3.5949094f * a - 2.5949094f)
                             : 0.5f * (b * b * (3.5949094f * b + 2.5949094f) + 2.0f);
        case EsType::Elastic:
        // The factor is 2 * pi / 0.3 and the shift a quarter of that 0.3 period, so at t = 1 the
        // sine is -1 and the result 1. InOut uses a period of 0.45 in the same way, and its halves
        // meet at 0.5.
        case EsType::ElasticIn: return -Exp(7.0f * m) * Sin((m - 0.075f) * 20.94395f);
        case EsType::ElasticOut: return Exp(-7.0f * t) * Sin((t - 0.075f) * 20.94395f) + 1.0f;
        case EsType::ElasticInOut:
            return firstHalf ? -0.5f * Exp(7.0f * f) * Sin((f - 0.1125f) * 13.962634f)
                             : 0.5f * Exp(-7.0f * f) * Sin((f - 0.1125f) * 13.962634f) + 1.0f;
        case EsType::Bounce:
        // BounceOut turned around in both time and value, so the small bounces come first.
        case EsType::BounceIn: return 1.0f - BounceOut(1.0f - t);
        case EsType::BounceOut: return BounceOut(t);
        case EsType::BounceInOut:
            return firstHalf ? 0.5f * (1.0f - BounceOut(1.0f - a)) : 0.5f * (BounceOut(a - 1.0f) + 1.0f);
        // Linear, None, End and any number without a case end up here.
        default: return t;
    }
}

}  // namespace Uif
