/*
 * Builds small pieces from tick positions and plays them through a real manager and scoring,
 * without a window. The harness constructor makes the sequence, sets known defaults and
 * initializes both objects; Frame then advances the clock by one step, and RunTo repeats it up to
 * a target tick. Tests inject touches through the input callback or between calls.
 */
#include "GameplayTestSupport.h"

#include "toolkit/Easing.h"

namespace GameplayTest {

Sequence MakeSequence(const std::vector<PieceNote>& notes) {
    Sequence sequence;
    for (const PieceNote& wanted : notes) {
        Note& note = sequence.notes.emplace_back();
        note.start = wanted.start;
        note.end = wanted.end;
        note.duration = wanted.end - wanted.start;
        // Two beats of 480 ticks make a second, so a start at tick 2000 becomes 2000 / 960 = 2.083
        // s.
        note.startSeconds = static_cast<float>(wanted.start) / (2 * TICKS_PER_BEAT);
        note.endSeconds = static_cast<float>(wanted.end) / (2 * TICKS_PER_BEAT);
        note.durationSeconds = note.endSeconds - note.startSeconds;
        note.channel = wanted.channel;
        note.note = wanted.key;
        note.velocity = 100;
    }
    return sequence;
}

ManagerHarness::ManagerHarness(const std::vector<PieceNote>& notes,
                               const std::function<void(OneOnlyGameplayManagerV2&)>& configure)
    : sequence(MakeSequence(notes)) {
    // Points into this harness, so it must not be copied or moved.
    level.gameSequences = {&sequence};
    manager.laneCount = 12;
    manager.blockWidth = 100;
    manager.blockJudgingWidth = 120;
    manager.judgeHeight = 80;
    manager.cacheBeats = 2;
    manager.graceBeats = 1;
    manager.cacheEsType = Uif::EsType::Linear;
    manager.graceEsType = Uif::EsType::Linear;
    manager.generator.maxTouchCount = 4;
    manager.generator.instantBlockSeconds = 0.2f;
    manager.generator.shortBlockSeconds = 1;
    manager.generator.blockCoalesceSeconds = 0.05f;
    manager.generator.cooldownSeconds = 1.5f;
    manager.generator.maxTouchMoveVelocity = 1e6f;
    // Runs after the defaults and before Init, so a test's own values win and Init already sees
    // them.
    if (configure) configure(manager);
    scoring.Init(1, &level.view);
    manager.Init(level);
}

void ManagerHarness::Frame(float tick, const std::function<void()>& input) {
    level.clock.SetTicks(tick);
    // Input comes between spawning and updating: a touch can reach a block spawned in this frame,
    // and is handled before the update can count that block as missed.
    manager.GenerateBlocks();
    if (input) input();
    manager.UpdateBlocks();
}

void ManagerHarness::RunTo(float tick, float step, const std::function<void()>& input) {
    float now = level.clock.Ticks();
    // The strict comparison leaves the target to the last call, so it is reached exactly and
    // played once. From 0 to 40 in steps of 16, the frames fall on 16, 32 and 40.
    while (now + step < tick) {
        now += step;
        Frame(now, input);
    }
    Frame(tick, input);
}

const Block* ManagerHarness::LiveBlockOfKey(std::uint8_t key) const {
    for (std::int32_t i = 0; i < manager.BlockCount(); ++i) {
        if (manager.BlockAt(i).note->note == key) return &manager.BlockAt(i);
    }
    return nullptr;
}

}  // namespace GameplayTest
