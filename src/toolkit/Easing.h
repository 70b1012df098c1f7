/*
 * Defines the numbers that name an easing curve, the bit operations that take such a number apart,
 * and the entry point that evaluates it. A number read from a record can go straight to Es::Calc,
 * while GetFunc, SetFunc, GetPhase and SetPhase swap the family or the phase without a table. The
 * enumeration and the integer constants hold the same values and have to be changed together,
 * along with the switch in Calc.
 */
#pragma once
// Easing curves named by a 32-bit type: bits 0-1 the phase (0 plain, In 1,
// Out 2, InOut 3; plain behaves as In), bits 2 and up the family. The settings
// records store the integer, so EsType gives the values as integer constants
// next to the enumeration. Calc allocates nothing and is a single switch.

#include <cstdint>

namespace Uif {

// Each family starts at a multiple of 4 and its phases follow: CubicOut is 12 + 2 = 14.
// Renumbering would change the meaning of integers already stored.
enum class EsTypeEnum : std::int32_t {
    None = 0,
    Linear = 4,
    Quad = 8,
    QuadIn = 9,
    QuadOut = 10,
    QuadInOut = 11,
    Cubic = 12,
    CubicIn = 13,
    CubicOut = 14,
    CubicInOut = 15,
    Quart = 16,
    QuartIn = 17,
    QuartOut = 18,
    QuartInOut = 19,
    Quint = 20,
    QuintIn = 21,
    QuintOut = 22,
    QuintInOut = 23,
    Sine = 24,
    SineIn = 25,
    SineOut = 26,
    SineInOut = 27,
    Expo = 28,
    ExpoIn = 29,
    ExpoOut = 30,
    ExpoInOut = 31,
    Circ = 32,
    CircIn = 33,
    CircOut = 34,
    CircInOut = 35,
    Back = 36,
    BackIn = 37,
    BackOut = 38,
    BackInOut = 39,
    Elastic = 40,
    ElasticIn = 41,
    ElasticOut = 42,
    ElasticInOut = 43,
    Bounce = 44,
    BounceIn = 45,
    BounceOut = 46,
    BounceInOut = 47,
    End = 48,
};

// Plain integers, so they compare with a stored value and serve as case labels for an integer
// switch without a cast.
struct EsType {
    static constexpr std::int32_t None = 0;
    // In, Out and InOut are bare phases, meant to be combined with a family. Passed to Calc alone
    // they have no case and give t back.
    static constexpr std::int32_t In = 1;
    static constexpr std::int32_t Out = 2;
    static constexpr std::int32_t InOut = 3;
    static constexpr std::int32_t Linear = 4;
    static constexpr std::int32_t Quad = 8;
    static constexpr std::int32_t QuadIn = 9;
    static constexpr std::int32_t QuadOut = 10;
    static constexpr std::int32_t QuadInOut = 11;
    static constexpr std::int32_t Cubic = 12;
    static constexpr std::int32_t CubicIn = 13;
    static constexpr std::int32_t CubicOut = 14;
    static constexpr std::int32_t CubicInOut = 15;
    static constexpr std::int32_t Quart = 16;
    static constexpr std::int32_t QuartIn = 17;
    static constexpr std::int32_t QuartOut = 18;
    static constexpr std::int32_t QuartInOut = 19;
    static constexpr std::int32_t Quint = 20;
    static constexpr std::int32_t QuintIn = 21;
    static constexpr std::int32_t QuintOut = 22;
    static constexpr std::int32_t QuintInOut = 23;
    static constexpr std::int32_t Sine = 24;
    static constexpr std::int32_t SineIn = 25;
    static constexpr std::int32_t SineOut = 26;
    static constexpr std::int32_t SineInOut = 27;
    static constexpr std::int32_t Expo = 28;
    static constexpr std::int32_t ExpoIn = 29;
    static constexpr std::int32_t ExpoOut = 30;
    static constexpr std::int32_t ExpoInOut = 31;
    static constexpr std::int32_t Circ = 32;
    static constexpr std::int32_t CircIn = 33;
    static constexpr std::int32_t CircOut = 34;
    static constexpr std::int32_t CircInOut = 35;
    static constexpr std::int32_t Back = 36;
    static constexpr std::int32_t BackIn = 37;
    static constexpr std::int32_t BackOut = 38;
    static constexpr std::int32_t BackInOut = 39;
    static constexpr std::int32_t Elastic = 40;
    static constexpr std::int32_t ElasticIn = 41;
    static constexpr std::int32_t ElasticOut = 42;
    static constexpr std::int32_t ElasticInOut = 43;
    static constexpr std::int32_t Bounce = 44;
    static constexpr std::int32_t BounceIn = 45;
    static constexpr std::int32_t BounceOut = 46;
    static constexpr std::int32_t BounceInOut = 47;
    // One past the last curve, and not a curve itself.
    static constexpr std::int32_t End = 48;

    // Clears the two phase bits: 14 (CubicOut) gives 12 (Cubic).
    static constexpr std::int32_t GetFunc(std::int32_t esType) { return esType & ~3; }
    // Takes the family from the second argument and the phase from the first, masking both, so a
    // full type may be passed as the family: SetFunc(14, 17) is 16 | 2 = 18, QuartOut.
    static constexpr std::int32_t SetFunc(std::int32_t esType, std::int32_t esTypeFunc) {
        return (esTypeFunc & ~3) | (esType & 3);
    }
    // The result is always 0 to 3, to be compared with None, In, Out and InOut: 14 gives 2.
    static constexpr std::int32_t GetPhase(std::int32_t esType) { return esType & 3; }
    // The counterpart of SetFunc: it keeps the family and replaces the phase. SetPhase(14, 3) is
    // 12 | 3 = 15, CubicInOut; phase 0 leads back to the plain type.
    static constexpr std::int32_t SetPhase(std::int32_t esType, std::int32_t esTypePhase) {
        return (esTypePhase & 3) | (esType & ~3);
    }
};

// Stateless: the constants and both Calc overloads are used without an object.
struct Es {
    static constexpr float Pi = 3.1415927f;
    static constexpr float HalfPi = 1.5707964f;
    static constexpr float TwoPi = 6.2831855f;

    // t is not clamped: callers clamp. Unknown types give t unchanged; Circ
    // outside [0, 1] gives NaN.
    static float Calc(std::int32_t esType, float t);
    // A scoped enumeration does not convert to an integer by itself, hence this overload. The cast
    // selects the integer version, so both give identical results.
    static float Calc(EsTypeEnum esType, float t) { return Calc(static_cast<std::int32_t>(esType), t); }
};

}  // namespace Uif
