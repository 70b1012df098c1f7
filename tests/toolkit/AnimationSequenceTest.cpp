/*
 * Drives animation sequences with a hand-held clock and checks where tasks are placed, when they
 * run and when the manager drops a sequence. Building a sequence only fills its task list; values
 * change and actions run inside AnimationManager::Update. The Update that first meets a sequence
 * starts it at local time 0, so most tests make one short or zero step before they measure time.
 * RunningCount then tells whether the sequence is finished or still held.
 */
#include "toolkit/AnimationManager.h"
#include "toolkit/AnimationSequence.h"
#include "toolkit/Log.h"
#include "toolkit/Tweens.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/LogCapture.h"

using namespace Uif;
using Uif::Settables::MakeFieldSettable;
using Uif::Settables::TweenFromTo;
using Uif::Settables::TweenTo;

namespace {

// A manager driven by hand: each Step advances the clock by dt.
struct Clock {
    AnimationManager manager;
    double now = 100;  // the clock need not start at zero
    // The clock moves before Update, so the manager sees the time at the end of the step.
    void Step(float dt) {
        now += dt;
        manager.Update(now, dt);
    }
};

// The least a target of Deactivate needs here: a SetActive method whose effect can be read back.
struct Node {
    bool active = true;
    void SetActive(bool a) { active = a; }
};

}  // namespace

TEST(AnimationSequence, ParallelThenAndWaitPlaceStartTimes) {
    AnimationSequence s;
    float a = 0, b = 0, c = 0, d = 0;
    TweenFromTo(s, MakeFieldSettable(a), 0.0f, 1.0f, 0.5f, EsType::Linear);
    TweenFromTo(s, MakeFieldSettable(b), 0.0f, 1.0f, 1.0f, EsType::Linear);
    s.Then();
    TweenFromTo(s, MakeFieldSettable(c), 0.0f, 1.0f, 0.25f, EsType::Linear);
    // Wait directly after a task counts from that task's start, not its end.
    s.Wait(2);
    TweenFromTo(s, MakeFieldSettable(d), 0.0f, 1.0f, 0.25f, EsType::Linear);
    ASSERT_EQ(s.taskList.size(), 4u);
    EXPECT_EQ(s.taskList[0]->startTime, 0.0f);
    EXPECT_EQ(s.taskList[1]->startTime, 0.0f);
    EXPECT_EQ(s.taskList[2]->startTime, 1.0f);
    EXPECT_EQ(s.taskList[3]->startTime, 3.0f);
    EXPECT_EQ(s.duration, 3.25f);
}

TEST(AnimationSequence, SpecExampleRunsDoneInTheFrameThatReachesTheEnd) {
    Clock clock;
    float fadeA = 1, scaleA = 1, fadeB = 0;
    int done = 0;
    int page = 0;
    AnimationSequence& s = clock.manager.New(&page);
    TweenTo(s, MakeFieldSettable(fadeA), 0.0f, 0.25f, EsType::Linear);
    TweenTo(s, MakeFieldSettable(scaleA), 2.0f, 0.25f, EsType::Linear);
    TweenTo(s, MakeFieldSettable(fadeB), 1.0f, 0.25f, EsType::Linear);
    // Then puts the action at 0.25, the end of the three parallel tweens. A Call has no length, so
    // the duration stays 0.25.
    s.Then().Call([&] { ++done; });
    EXPECT_EQ(s.duration, 0.25f);

    clock.Step(0.016f);  // starts the sequence; its local time is 0
    EXPECT_FLOAT_EQ(fadeA, 1.0f);
    clock.Step(0.125f);
    EXPECT_FLOAT_EQ(fadeA, 0.5f);
    EXPECT_FLOAT_EQ(scaleA, 1.5f);
    EXPECT_EQ(done, 0);
    clock.Step(0.125f);
    EXPECT_EQ(done, 1);
    // Compared exactly: the last update must land on the target value, without a rounding rest.
    EXPECT_EQ(fadeA, 0.0f);
    EXPECT_EQ(fadeB, 1.0f);
    EXPECT_EQ(clock.manager.RunningCount(), 0u);
}

// A new sequence replaces a running one with the same handle, while sequences with a null handle
// never replace each other. That leaves three: the new one of the element and both anonymous ones.
TEST(AnimationSequence, HandlesReplaceRunningSequences) {
    Clock clock;
    int element = 0;
    std::vector<std::string> ran;
    clock.manager.New(&element).Wait(1).Call([&] { ran.push_back("old"); });
    clock.manager.New(nullptr).Wait(1).Call([&] { ran.push_back("anonymous 1"); });
    clock.Step(0.1f);
    // The older sequence of the element goes at once; its final action never runs.
    clock.manager.New(&element).Call([&] { ran.push_back("new"); });
    clock.manager.New(nullptr).Wait(1).Call([&] { ran.push_back("anonymous 2"); });
    EXPECT_EQ(clock.manager.RunningCount(), 3u);
    // Three seconds cover both waits of one second. The first anonymous sequence was started a
    // step earlier, so its action comes first.
    for (int i = 0; i < 30; ++i) clock.Step(0.1f);
    EXPECT_EQ(ran, (std::vector<std::string>{"new", "anonymous 1", "anonymous 2"}));
}

// Even a sequence of zero length runs nothing while it is built. The next Update runs both actions
// and drops it at once.
TEST(AnimationSequence, LoneCallAtZeroRunsAtNextUpdateAndFinishes) {
    Clock clock;
    Node node;
    int calls = 0;
    clock.manager.New().Call([&] { ++calls; }).Deactivate(node);
    EXPECT_EQ(calls, 0);
    clock.Step(0.016f);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(node.active);
    EXPECT_EQ(clock.manager.RunningCount(), 0u);
}

TEST(AnimationSequence, RepeatForeverRestartsFromCurrentValues) {
    Clock clock;
    float x = 0;
    AnimationSequence& s = clock.manager.New();
    Settables::TweenBy(s, MakeFieldSettable(x), 10.0f, 1.0f, EsType::Linear);
    s.Repeat(-1);
    EXPECT_TRUE(s.isDurationInfinite);
    // A step of zero starts the sequence without using up any of its first cycle.
    clock.Step(0);
    for (int i = 0; i < 10; ++i) clock.Step(0.1f);  // one cycle: +10
    EXPECT_FLOAT_EQ(x, 10.0f);
    x = 100;  // someone else moves the value between cycles
    // TweenBy reads its start value when a cycle begins, so the second cycle goes from 100 to 110
    // and not from 10 to 20.
    for (int i = 0; i < 10; ++i) clock.Step(0.1f);
    EXPECT_NEAR(x, 110.0f, 1e-3f);
    clock.Step(0.1f);  // the third cycle starts from 110
    EXPECT_NEAR(x, 111.0f, 1e-3f);
    EXPECT_EQ(clock.manager.RunningCount(), 1u);
}

// The count given to Repeat includes the first pass: 3 cycles of 0.5 s last 1.5 s.
TEST(AnimationSequence, PositiveRepeatPlaysThatManyCyclesInAll) {
    Clock clock;
    int calls = 0;
    AnimationSequence& s = clock.manager.New();
    s.Call([&] { ++calls; }).Wait(0.5f).Repeat(3);
    EXPECT_EQ(s.duration, 1.5f);
    clock.Step(0);
    // Stops at about 1.4 s, inside the third cycle: the actions at 0, 0.5 and 1.0 s have run and
    // the sequence is still held. Three more steps pass 1.5 s and end it without a fourth call.
    for (int i = 0; i < 14; ++i) clock.Step(0.1f);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(clock.manager.RunningCount(), 1u);
    for (int i = 0; i < 3; ++i) clock.Step(0.1f);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(clock.manager.RunningCount(), 0u);
}

TEST(AnimationSequence, NestedSequenceRunsItsActionsInEveryCycle) {
    Clock clock;
    int calls = 0;
    auto inner = std::make_unique<AnimationSequence>();
    inner->Call([&] { ++calls; }).Wait(0.5f);
    AnimationSequence& outer = clock.manager.New();
    // Append takes ownership of the inner sequence, so the inner pointer is empty from here on.
    outer.Append(std::move(inner)).Repeat(-1);
    clock.Step(0);
    for (int i = 0; i < 25; ++i) clock.Step(0.1f);
    // Cycles begin at about 0, 0.5, 1, 1.5 and 2 s. The inner action must be armed again for each
    // of them, or it would count only once.
    EXPECT_EQ(calls, 5);
}

TEST(AnimationSequence, EarlierTaskPassedByTheCursorStopsWhereItWas) {
    // A 0.8 s move appended before a 0.6 s scale in the same step.
    Clock clock;
    float move = 0, scale = 0;
    AnimationSequence& s = clock.manager.New();
    TweenFromTo(s, MakeFieldSettable(move), 0.0f, 0.8f, 0.8f, EsType::Linear);
    TweenFromTo(s, MakeFieldSettable(scale), 0.0f, 0.6f, 0.6f, EsType::Linear);
    clock.Step(0);
    for (int i = 0; i < 6; ++i) clock.Step(0.1f);
    // The value at about 0.6 s, when the scale is done. The longer move gets no further updates
    // after that, although the next steps run to about 1.1 s; the order of appending therefore
    // matters.
    float stuck = move;
    for (int i = 0; i < 5; ++i) clock.Step(0.1f);
    EXPECT_EQ(move, stuck);
    EXPECT_LT(move, 0.8f);
    EXPECT_EQ(scale, 0.6f);
    EXPECT_EQ(clock.manager.RunningCount(), 0u);
}

TEST(AnimationManager, ThrowingSequenceIsLoggedAndDroppedAlone) {
    const Lumavell::Testing::LogCapture log;
    Clock clock;
    int after = 0, other = 0;
    // Both actions of this sequence are due at time 0, so the second one is skipped because of the
    // exception and not because of its time.
    clock.manager.New().Call([] { throw std::runtime_error("target gone"); }).Call([&] { ++after; });
    clock.manager.New().Call([&] { ++other; });
    clock.Step(0.016f);
    const std::vector<std::string> errors = log.Lines(Systemf::LogLevel::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Animation Sequence throws\ntarget gone");
    EXPECT_EQ(after, 0);
    EXPECT_EQ(other, 1);
    EXPECT_EQ(clock.manager.RunningCount(), 0u);
}

// Actions change the manager's list while Update walks it. A sequence cleared before its turn must
// not run, and one created by an action already runs in the same Update.
TEST(AnimationManager, WalkSeesSequencesCreatedAndClearedByActions) {
    Clock clock;
    int victim = 0;
    std::vector<std::string> ran;
    clock.manager.New().Call([&] {
        clock.manager.Clear(&victim);
        clock.manager.New().Call([&] { ran.push_back("spawned"); });
    });
    clock.manager.New(&victim).Call([&] { ran.push_back("victim"); });
    // An action may clear its own sequence: the rest of it no longer runs.
    int self = 0;
    clock.manager.New(&self).Call([&] { clock.manager.Clear(&self); }).Wait(1).Call([&] { ran.push_back("self"); });
    clock.Step(0.016f);
    EXPECT_EQ(ran, (std::vector<std::string>{"spawned"}));
    // Two seconds pass the one-second wait of the sequence that cleared itself, so its last action
    // would show up here if it had survived.
    clock.Step(2);
    EXPECT_EQ(ran, (std::vector<std::string>{"spawned"}));
    EXPECT_EQ(clock.manager.RunningCount(), 0u);
}

TEST(AnimationManager, LevelUnloadDropsEverySequenceWithoutFinishing) {
    Clock clock;
    float x = 0;
    int calls = 0;
    AnimationSequence& s = clock.manager.New();
    TweenFromTo(s, MakeFieldSettable(x), 0.0f, 1.0f, 1.0f, EsType::Linear);
    s.Then().Call([&] { ++calls; });
    clock.manager.New().Wait(1).Repeat(-1);
    clock.Step(0);
    clock.Step(0.5f);
    // Unloading leaves values where they are: x stays at 0.5, neither completed nor set back, and
    // the pending action is lost. The endless sequence goes too.
    clock.manager.OnLevelUnloaded();
    EXPECT_EQ(clock.manager.RunningCount(), 0u);
    clock.Step(1);
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_EQ(calls, 0);
}

TEST(AnimationManager, RaisesAnimationUpdateAfterTheWalkAndKeepsTheFirstInstance) {
    Clock clock;
    EXPECT_EQ(AnimationManager::instance, &clock.manager);
    {
        // Constructing a second manager must not take over the static instance pointer.
        AnimationManager second;
        EXPECT_EQ(AnimationManager::instance, &clock.manager);
    }
    std::vector<std::pair<float, float>> seen;
    // The id returned by Subscribe is what Unsubscribe needs; the second step then adds no entry.
    // The handler gets the clock's time, 100 + 0.5, and the step.
    int id = clock.manager.AnimationUpdate.Subscribe([&](float now, float dt) { seen.push_back({now, dt}); });
    clock.Step(0.5f);
    clock.manager.AnimationUpdate.Unsubscribe(id);
    clock.Step(0.5f);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FLOAT_EQ(seen[0].first, 100.5f);
    EXPECT_FLOAT_EQ(seen[0].second, 0.5f);
}
