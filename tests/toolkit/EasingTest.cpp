/*
 * Checks the easing curves against fixed values and against the relations that tie their In, Out
 * and InOut forms together. A type code is a family, a multiple of 4, plus a phase in the two
 * lowest bits; Es::Calc takes the code and a time from 0 to 1 and returns the eased value. The
 * last test checks the splitting and joining of codes at compile time.
 */
#include "toolkit/Easing.h"

#include <gtest/gtest.h>

#include <cmath>

using Uif::Es;
using Uif::EsType;
using Uif::EsTypeEnum;

namespace {

// Plain family codes with their phase bits at zero, so that the loop below can add a phase with a
// bitwise or.
constexpr std::int32_t kFamilies[] = {EsType::Quad, EsType::Cubic, EsType::Quart, EsType::Quint,   EsType::Sine,
                                      EsType::Expo, EsType::Circ,  EsType::Back,  EsType::Elastic, EsType::Bounce};

TEST(Easing, GivesTheListedValues) {
    struct Case {
        std::int32_t type;
        float t;
        float expected;
    };
    // Codes without a curve, such as -5, 200 or a phase without a family, give t back unchanged.
    // The Expo values fit e^(7(t - 1)): e^-7 = 0.000911882 at 0 and e^-3.5 = 0.0301974 half way.
    // ExpoOut therefore ends at 1 - e^-7 = 0.999088 and not at 1.
    const Case cases[] = {
        {EsType::QuadOut, 0.5f, 0.75f},
        {EsType::QuadIn, 0.5f, 0.25f},
        {EsType::Quad, 0.5f, 0.25f},
        {EsType::ExpoIn, 0.0f, 0.000911882f},
        {EsType::ExpoIn, 1.0f, 1.0f},
        {EsType::ExpoOut, 1.0f, 0.999088f},
        {EsType::BounceOut, 1.0f, 1.0f},
        {EsType::BounceIn, 0.0f, 0.0f},
        {EsType::Linear + EsType::Out, 0.3f, 0.3f},
        {EsType::End, 0.3f, 0.3f},
        {EsType::None, 0.3f, 0.3f},
        {EsType::InOut, 0.3f, 0.3f},
        {-5, 0.3f, 0.3f},
        {200, 0.3f, 0.3f},
        // The In forms half way, worked out by hand from the curves.
        {EsType::CubicIn, 0.5f, 0.125f},
        {EsType::QuartIn, 0.5f, 0.0625f},
        {EsType::QuintIn, 0.5f, 0.03125f},
        {EsType::SineIn, 0.5f, 0.2928932f},
        {EsType::ExpoIn, 0.5f, 0.0301974f},
        {EsType::CircIn, 0.5f, 0.1339746f},
        {EsType::BackIn, 0.5f, -0.0876975f},
        {EsType::ElasticIn, 0.5f, -0.0150987f},
        {EsType::BounceIn, 0.5f, 0.234375f},
        {EsType::BounceOut, 0.2f, 0.3025f},
        {EsType::BounceOut, 0.8f, 0.94f},
        {EsType::BounceOut, 0.95f, 0.98453125f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(Es::Calc(c.type, c.t), c.expected, 2e-6f) << "type " << c.type << " at " << c.t;
    }
    EXPECT_EQ(Es::Calc(EsTypeEnum::QuadOut, 0.5f), 0.75f);
    // Time is not clamped: at 1.5 the circle needs the root of 1 - 2.25, which is NaN.
    EXPECT_TRUE(std::isnan(Es::Calc(EsType::CircIn, 1.5f)));
}

TEST(Easing, EveryFamilyRunsFromZeroToOneWithMirroredOutAndHalvedInOut) {
    for (const std::int32_t family : kFamilies) {
        const std::int32_t in = family | EsType::In;
        const std::int32_t out = family | EsType::Out;
        const std::int32_t inOut = family | EsType::InOut;
        // Expo and Elastic reach 0 and 1 only at one end.
        const float endTolerance = (family == EsType::Expo || family == EsType::Elastic) ? 1e-3f : 1e-6f;
        // Adds the family's code to each failure message, since all families share these lines.
        SCOPED_TRACE(family);
        // The wide tolerance applies to the start of In and, because Out is its mirror image, to
        // the end of Out.
        EXPECT_NEAR(Es::Calc(in, 0.0f), 0.0f, endTolerance);
        EXPECT_NEAR(Es::Calc(in, 1.0f), 1.0f, 1e-6f);
        EXPECT_NEAR(Es::Calc(out, 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(Es::Calc(out, 1.0f), 1.0f, endTolerance);
        EXPECT_NEAR(Es::Calc(inOut, 0.5f), 0.5f, 1e-6f);
        EXPECT_EQ(Es::Calc(family, 0.37f), Es::Calc(in, 0.37f)) << "a plain family behaves as In";
        for (const float t : {0.1f, 0.3f, 0.45f, 0.6f, 0.85f}) {
            EXPECT_NEAR(Es::Calc(out, t), 1.0f - Es::Calc(in, 1.0f - t), 1e-5f) << "Out mirrors In at " << t;
        }
        // Back and Elastic use their own constants in the InOut form.
        if (family != EsType::Back && family != EsType::Elastic) {
            // InOut plays In at double speed and half height, then its mirror image. For Quad at
            // 0.2 that is 0.5 * 0.4 * 0.4 = 0.08, and 0.92 at 0.8.
            for (const float t : {0.1f, 0.2f, 0.4f}) {
                EXPECT_NEAR(Es::Calc(inOut, t), 0.5f * Es::Calc(in, 2 * t), 1e-6f) << "InOut first half at " << t;
                EXPECT_NEAR(Es::Calc(inOut, 1 - t), 1.0f - 0.5f * Es::Calc(in, 2 * t), 1e-5f) << "second half";
            }
        }
    }
}

TEST(Easing, SplitsAndJoinsFamilyAndPhase) {
    // QuintInOut is 20 + 3: masking off the two low bits leaves the family, and keeping only them
    // leaves the phase.
    static_assert(EsType::GetFunc(EsType::QuintInOut) == 20);
    static_assert(EsType::GetPhase(EsType::QuintInOut) == 3);
    static_assert(EsType::SetPhase(EsType::QuadOut, 1) == EsType::QuadIn);
    static_assert(EsType::SetFunc(EsType::CubicOut, 36) == EsType::BackOut);
    // 37 is 36 with a stray phase bit. SetFunc drops that bit, so the Out phase of the first
    // argument is kept.
    static_assert(EsType::SetFunc(EsType::CubicOut, 37) == EsType::BackOut, "the phase bits of the family are dropped");
    static_assert(EsType::SetPhase(EsType::QuadOut, 7) == EsType::QuadInOut, "only two phase bits are taken");
    static_assert(static_cast<std::int32_t>(EsTypeEnum::BounceInOut) == EsType::BounceInOut);
    static_assert(static_cast<std::int32_t>(EsTypeEnum::End) == 48);
    SUCCEED();
}

}  // namespace
