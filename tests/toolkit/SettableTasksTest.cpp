/*
 * Runs tweens against recorded targets and checks the values written along the way, not just the
 * last one. A tween helper adds a task to a sequence from the manager, Frames steps the manager
 * through time, and the task writes through a settable into the test's variable. Then makes the
 * following task wait for the earlier ones, while tasks added without it run together. The last
 * test covers a settable that passes one colour to several graphics.
 */
#include "toolkit/AnimationManager.h"
#include "toolkit/MultiGraphicColorSettable.h"
#include "toolkit/Tweens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/AnimatedElements.h"

using namespace Uif;
using namespace Uif::Settables;

namespace {

using Lumavell::Testing::Rgba;
using Lumavell::Testing::V2;

// Records every value written, to check a tween's whole path.
template <class T>
struct Recorder {
    T value{};
    std::vector<T> writes;
    // The settable calls back into this object, so the recorder has to stay in place while a task
    // uses it.
    std::unique_ptr<ISettable<T>> Settable() {
        return MakeSettable<T>([this] { return value; },
                               [this](const T& v) {
                                   value = v;
                                   writes.push_back(v);
                               });
    }
};

struct Frames {
    AnimationManager manager;
    double now = 0;
    // Updates first and advances afterwards, so the first frame ever run is at time 0.
    void Run(int frames, float dt) {
        for (int i = 0; i < frames; ++i) {
            manager.Update(now, dt);
            now += dt;
        }
    }
};

}  // namespace

TEST(SettableTasks, FadeInAtFullOpacityWritesOneThroughout) {
    Frames f;
    Recorder<float> alpha;
    alpha.value = 1;
    TweenTo(f.manager.New(), alpha.Settable(), 1.0f, 0.5f, EsType::QuadOut);
    f.Run(40, 0.02f);
    ASSERT_FALSE(alpha.writes.empty());
    // The comparison is exact: blending 1 with 1 must not drift by rounding.
    for (float w : alpha.writes) EXPECT_EQ(w, 1.0f);
}

TEST(SettableTasks, ChainedMovesStartWhereThePreviousEnded) {
    Frames f;
    Recorder<V2> position;
    AnimationSequence& s = f.manager.New();
    TweenTo(s, position.Settable(), V2{100, 0}, 0.2f, EsType::Linear).Then();
    TweenTo(s, position.Settable(), V2{100, 50}, 0.2f, EsType::Linear).Then();
    TweenBy(s, position.Settable(), V2{0, 100}, 0.1f, EsType::CubicOut).Then();
    TweenBy(s, position.Settable(), V2{0, 100}, 0.1f, EsType::CubicOut);
    // Runs 1.2 s for moves totalling 0.6 s. The y end is 50 + 100 + 100 = 250, because each
    // relative move starts from the position reached by then.
    f.Run(60, 0.02f);
    EXPECT_EQ(position.value.x, 100.0f);
    EXPECT_EQ(position.value.y, 250.0f);
    // The second move never jumps back to the first one's start.
    for (const V2& w : position.writes) EXPECT_GE(w.x, 0.0f);
    bool secondStarted = false;
    for (const V2& w : position.writes) {
        // y only starts to change in the second move, so from there on x has to rest at 100.
        if (w.y > 0) secondStarted = true;
        if (secondStarted) {
            EXPECT_NEAR(w.x, 100.0f, 1e-4f);
        }
    }
}

TEST(SettableTasks, OvershootingCurveMovesScalesButNotColours) {
    Frames f;
    Recorder<Rgba> color;
    color.value = {0, 0, 0, 0};
    Recorder<float> scale;
    AnimationSequence& s = f.manager.New();
    TweenTo(s, color.Settable(), Rgba{1, 0.5f, 0.25f, 1}, 0.5f, EsType::BackOut);
    TweenFromTo(s, scale.Settable(), 0.0f, 1.0f, 0.5f, EsType::BackOut);
    f.Run(40, 0.02f);
    float maxScale = 0;
    for (float w : scale.writes) maxScale = std::max(maxScale, w);
    EXPECT_GT(maxScale, 1.05f);
    EXPECT_EQ(scale.value, 1.0f);
    for (const Rgba& c : color.writes) {
        EXPECT_LE(c.r, 1.0f);
        // Green at 0.55 would still be a valid channel value, so this shows that the blend is held
        // at the end colour, not merely at 1.
        EXPECT_LE(c.g, 0.5f);
        EXPECT_LE(c.a, 1.0f);
        EXPECT_GE(c.r, 0.0f);
    }
    EXPECT_EQ(color.value.g, 0.5f);
}

TEST(SettableTasks, FromReadsTheEndFromTheTargetAndZeroLengthJumps) {
    Frames f;
    Recorder<float> alpha;
    alpha.value = 0.8f;
    AnimationSequence& s = f.manager.New();
    TweenFrom(s, alpha.Settable(), 0.0f, 0.1f, EsType::Linear).Then();
    // A zero duration leaves no fraction to compute, hence the NaN check below; the task jumps
    // straight to 0.3.
    TweenTo(s, alpha.Settable(), 0.3f, 0.0f, EsType::Linear);
    f.Run(2, 0.05f);
    ASSERT_GE(alpha.writes.size(), 2u);
    EXPECT_EQ(alpha.writes[0], 0.0f);  // flashes from 0 back to 0.8
    f.Run(3, 0.05f);
    EXPECT_EQ(alpha.value, 0.3f);
    for (float w : alpha.writes) EXPECT_FALSE(std::isnan(w));
}

TEST(SettableTasks, FinishedWithoutStartingWritesARealEndValue) {
    float alpha = 0.6f, x = 5;
    Tasks::FloatSettableTask flash(MakeFieldSettable(alpha), 1, EsType::Linear);
    flash.start = 0;
    // The end has to come from the field, 0.6, even though the task never started.
    flash.setEndFromTarget = true;
    flash.Finish();
    EXPECT_EQ(alpha, 0.6f);
    Tasks::FloatSettableTask shift(MakeFieldSettable(x), 1, EsType::Linear);
    shift.isRelative = true;
    shift.delta = 10;
    shift.Finish();
    EXPECT_EQ(x, 15.0f);
}

TEST(SettableTasks, EditToMorphsTextAndEndsOnTheTarget) {
    Frames f;
    Recorder<std::string> text;
    text.value = "Score 0";
    TweenTo(f.manager.New(), text.Settable(), std::string("Score 1200"), 0.5f, EsType::Linear);
    f.Run(40, 0.02f);
    EXPECT_EQ(text.value, "Score 1200");
    ASSERT_GT(text.writes.size(), 5u);
    EXPECT_EQ(text.writes[0], "Score 0");
    // rfind with position 0 is a prefix test: the shared text has to survive halfway.
    EXPECT_EQ(text.writes[text.writes.size() / 2].rfind("Score ", 0), 0u);
}

TEST(SettableTasks, SetTaskWritesAtItsMoment) {
    Frames f;
    Recorder<std::string> text;
    f.manager.New().Wait(0.1f).Set(text.Settable(), std::string("now"));
    // These frames fall at 0, 0.04 and 0.08, before the 0.1 wait ends; the next is at 0.12.
    f.Run(3, 0.04f);
    EXPECT_TRUE(text.writes.empty());
    f.Run(1, 0.04f);
    EXPECT_EQ(text.value, "now");
}

TEST(MultiGraphicColorSettable, KeepingAlphaChangesOnlyTheHue) {
    Rgba a{1, 1, 1, 0.5f}, b{1, 1, 1, 1};
    FieldSettable<Rgba> ga(a), gb(b);
    MultiGraphicColorSettable<Rgba> multi;
    multi.graphics = {&ga, nullptr, &gb};
    multi.shouldPerserveAlpha = true;
    multi.color = {1, 0, 0, 0.2f};
    // Drops the null entry and applies the colour to the rest, where a keeps its own alpha of 0.5
    // instead of taking 0.2.
    multi.Validate();
    EXPECT_EQ(multi.graphics.size(), 2u);
    EXPECT_EQ(a.r, 1.0f);
    EXPECT_EQ(a.g, 0.0f);
    EXPECT_EQ(a.a, 0.5f);
    EXPECT_EQ(b.a, 1.0f);
    multi.shouldPerserveAlpha = false;
    multi.Set({0, 0, 1, 0.2f});
    EXPECT_EQ(a.a, 0.2f);
    EXPECT_EQ(b.b, 1.0f);
    EXPECT_EQ(multi.Get().a, 0.2f);
}
