// Lane flashes, the progress bar, spark bursts and the numbers of the play's screen.

#include <gtest/gtest.h>

#include "engine/Node.h"
#include "gameplay/screens/FlashController.h"
#include "gameplay/screens/HudText.h"
#include "gameplay/screens/ParticleBurstEmitter.h"
#include "gameplay/screens/ProgressBarPageScheduler.h"
#include "gameplay/screens/SparkEffects.h"
#include "toolkit/Format.h"

using namespace Lumavell::Levels::Gameplay;
namespace Engine = Lumavell::Engine;

TEST(GameplayVisuals, AFlashFadesToDarkThenFinishes) {
    Engine::Node node;
    FlashController flash(node);
    flash.dimRate = 2;
    flash.dimRateDrift = 0;
    flash.Dim(0.5f);
    for (int i = 0; i < 24; ++i) flash.Update(0.01f);
    EXPECT_GT(flash.Alpha(), 0);
    EXPECT_FALSE(flash.isFinished);
    flash.Update(0.02f);
    EXPECT_EQ(flash.Alpha(), 0);
    EXPECT_TRUE(flash.isFinished);
}

TEST(GameplayVisuals, ProgressRecordsTheStrokeInTheCellOfItsPoint) {
    Engine::Node parent;
    ProgressBarPageScheduler bar(parent, 1000);
    const Engine::Color red{1, 0, 0, 1};
    bar.SetStrock(red);
    // 0.505 is the middle of cell 50 of a hundred (0.50 to 0.51), so float rounding cannot move it
    // to a neighbour, and cell 51 must stay black.
    bar.SetProgress(0.505f);
    EXPECT_EQ(bar.ProgressBarTexture().GetPixel(50, 0), Engine::Color32::From(red));
    EXPECT_EQ(bar.ProgressBarTexture().GetPixel(51, 0), (Engine::Color32{0, 0, 0, 255}));
    // Progress past the end wraps round in the texture, so 1.02 lands in cell 2, while the bar
    // itself grows beyond its 1000.
    bar.SetProgress(1.02f);
    EXPECT_EQ(bar.ProgressBarTexture().GetPixel(2, 0), Engine::Color32::From(red));
    EXPECT_GT(bar.Bar().rect.sizeDelta.x, 1000);
    // Outside any play there is nothing to record, and nothing breaks.
    bar.SetProgress(-0.3f);
    // Converting a NaN, or a float beyond the integer's range, to an integer is undefined in C++,
    // so neither may reach the cell's index. No expectation follows: getting through the calls is
    // the check.
    bar.SetProgress(std::numeric_limits<float>::quiet_NaN());
    bar.SetProgress(1e30f);
}

TEST(GameplayVisuals, EmittersBurstTheirCountsWhereToldAndNothingWithoutBursts) {
    Engine::Node empty;
    empty.AddChild("Quiet").AddParticles().bursts.clear();
    ParticleBurstEmitter quiet(empty);
    quiet.Emit(10, 10);
    EXPECT_EQ(empty.Child(0).particles->AliveCount(), 0);

    std::unique_ptr<Engine::Node> spark = MakeSparkEffect("StylizedExplosionPack1/explosion_stylized_small_demonFire",
                                                          50);
    ParticleBurstEmitter emitter(*spark, 7);
    ASSERT_EQ(emitter.particles.size(), 2u);
    // The emitter has taken the bursts over from the systems, so particles come from Emit alone,
    // their number between MinCount and MaxCount.
    for (const auto& particle : emitter.particles) EXPECT_TRUE(particle.System->bursts.empty());
    emitter.Emit(300, 200);
    const auto& sparks = emitter.particles[0];
    EXPECT_GE(sparks.System->AliveCount(), sparks.MinCount);
    EXPECT_LE(sparks.System->AliveCount(), sparks.MaxCount);
    EXPECT_EQ(sparks.System->At(0).position, (Engine::Vec2{300, 200}));

    EXPECT_THROW(MakeSparkEffect("NoSuchPack/nothing", 50), std::runtime_error);
    for (const char* preset : {"StylizedExplosionPack1/explosion_stylized_large_darkFire",
                               "StylizedExplosionPack1/explosion_stylized_medium_originalFire",
                               "StylizedExplosionPack1/explosion_stylized_medium_wildFire"}) {
        EXPECT_NO_THROW(MakeSparkEffect(preset, 25)) << preset;
    }
}

TEST(GameplayVisuals, HudNumbersReadAsTheFormatStringsWriteThem) {
    std::string out;
    // The string is not cleared between calls, so equality also shows that each call replaces the
    // old text. The prefix goes before a minus too: -4321 with "+" reads "+-4,321".
    for (std::int64_t v : {0LL, 7LL, 999LL, 1000LL, 123456LL, 1234567LL, -4321LL}) {
        WriteGrouped(out, v);
        EXPECT_EQ(out, Systemf::Format("{0:N0}", v));
        WriteGrouped(out, v, "+");
        EXPECT_EQ(out, "+" + Systemf::Format("{0:N0}", v));
    }
    for (float v : {0.0f, 1.0f, 0.9525f, 0.33333f, 0.123456f, 12.5f}) {
        WritePercent(out, v);
        EXPECT_EQ(out, Systemf::Format("{0:P}", v)) << v;
    }
    WritePercent(out, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(out, "-");
}
