#include "gameplay/BlockGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "GameplayTestSupport.h"

using namespace GameplayTest;

namespace {

// 12 lanes, lane i centred at 100 i; key k lands on lane k % 12.
SingleLaneBlockGenerator MakeGenerator(std::int32_t fingers = 2) {
    SingleLaneBlockGenerator generator;
    generator.maxTouchCount = fingers;
    generator.laneCount = 12;
    for (int i = 0; i < 12; ++i) generator.laneX.push_back(100.0f * static_cast<float>(i));
    generator.blockCoalesceSeconds = 0.05f;
    generator.instantBlockSeconds = 0.2f;
    generator.shortBlockSeconds = 1;
    generator.cooldownSeconds = 2;
    generator.maxTouchMoveVelocity = 1e6f;
    return generator;
}

// At 480 ticks per beat one nominal second is 960 ticks.
std::int32_t T(double seconds) { return static_cast<std::int32_t>(std::lround(seconds * 960)); }

std::vector<int> Keys(const std::vector<BlockInfo>& blocks) {
    std::vector<int> keys;
    for (const auto& block : blocks) keys.push_back(block.note->note);
    return keys;
}

}  // namespace

TEST(BlockGenerator, EachLaneKeepsItsHighestNoteAndEachBatchAtMostOneBlockPerFinger) {
    auto generator = MakeGenerator();
    Sequence shared = MakeSequence({{0, 100, 60}, {0, 100, 72}, {0, 100, 64}});
    generator.GenerateBlocks(std::vector<const Sequence*>{&shared});
    EXPECT_EQ(Keys(generator.blocks), (std::vector<int>{72, 64}));
    EXPECT_EQ(generator.blocks[0].lane, 0);
    EXPECT_EQ(generator.blocks[1].lane, 4);
    ASSERT_EQ(generator.backgroundNotes.size(), 1u);
    EXPECT_EQ(generator.backgroundNotes[0]->note, 60);

    Sequence four = MakeSequence({{0, 100, 61}, {0, 100, 62}, {0, 100, 63}, {0, 100, 64}});
    generator.GenerateBlocks(std::vector<const Sequence*>{&four});
    EXPECT_EQ(Keys(generator.blocks), (std::vector<int>{63, 64}));
    EXPECT_EQ(generator.backgroundNotes.size(), 2u);
    EXPECT_EQ(generator.backgroundNotes[0]->note, 61);  // sorted by start tick, then key

    // Same key on two channels: the lower channel sorts first and keeps the lane.
    Sequence high = MakeSequence({{0, 100, 60, 5}});
    Sequence low = MakeSequence({{0, 100, 60, 2}});
    generator.GenerateBlocks(std::vector<const Sequence*>{&high, &low});
    ASSERT_EQ(generator.blocks.size(), 1u);
    EXPECT_EQ(generator.blocks[0].note->channel, 2);
}

TEST(BlockGenerator, BatchesGatherNotesWithinTheCoalesceTimeOfTheirFirstNote) {
    Sequence notes = MakeSequence({{T(0.0), T(0.1), 61}, {T(1.5), T(1.6), 63}, {T(2.5), T(2.6), 65}});
    auto generator = MakeGenerator();
    generator.blockCoalesceSeconds = 2;
    generator.GenerateBlocks(std::vector<const Sequence*>{&notes});
    ASSERT_EQ(generator.blocks.size(), 3u);
    EXPECT_EQ(generator.blocks[0].batch, 0);
    EXPECT_EQ(generator.blocks[1].batch, 0);
    EXPECT_EQ(generator.blocks[2].batch, 1);

    generator.blockCoalesceSeconds = 0.05f;
    generator.GenerateBlocks(std::vector<const Sequence*>{&notes});
    EXPECT_EQ(generator.blocks[2].batch, 2);

    generator.GenerateBlocks(std::vector<const Sequence*>{});
    EXPECT_TRUE(generator.blocks.empty());
    EXPECT_TRUE(generator.backgroundNotes.empty());
}

TEST(BlockGenerator, TypesFollowDurationHoldsAndTapInterval) {
    struct Case {
        double duration;
        BlockType type;
    };
    for (const Case& c : {Case{0.2, BlockType::INSTANT}, Case{0.21, BlockType::SHORT}, Case{1.01, BlockType::LONG}}) {
        auto generator = MakeGenerator();
        Sequence notes = MakeSequence({{0, T(c.duration), 61}});
        generator.GenerateBlocks(std::vector<const Sequence*>{&notes});
        ASSERT_EQ(generator.blocks.size(), 1u);
        EXPECT_EQ(generator.blocks[0].type, c.type) << c.duration;
    }

    // A long block held from 1.0 to 3.0 s on lane 1: the finger's block at 2.0
    // is a slide, the one at 3.0 releases the hold and keeps its type.
    auto generator = MakeGenerator();
    Sequence held = MakeSequence({{T(1), T(3), 61}, {T(2), T(2.5), 62}, {T(3), T(3.5), 62}});
    generator.GenerateBlocks(std::vector<const Sequence*>{&held});
    ASSERT_EQ(generator.blocks.size(), 3u);
    EXPECT_EQ(generator.blocks[0].type, BlockType::LONG);
    EXPECT_EQ(generator.blocks[1].touchIndex, generator.blocks[0].touchIndex);
    EXPECT_EQ(generator.blocks[1].type, BlockType::INSTANT);
    EXPECT_EQ(generator.blocks[2].type, BlockType::SHORT);
    EXPECT_EQ(generator.blocks[2].prev, 1);

    // Pressed again 0.1 s later with a 0.2 s tap interval: instant, and no hold.
    generator = MakeGenerator();
    generator.minTapInterval = 0.2f;
    Sequence quick = MakeSequence({{T(1), T(1.5), 61}, {T(1.1), T(3), 62}});
    generator.GenerateBlocks(std::vector<const Sequence*>{&quick});
    ASSERT_EQ(generator.blocks.size(), 2u);
    EXPECT_EQ(generator.blocks[1].type, BlockType::INSTANT);
    EXPECT_EQ(generator.Touches()[static_cast<std::size_t>(generator.blocks[1].touchIndex)].holdingNote, nullptr);
}

TEST(BlockGenerator, SpeedLimitPullsTheBlockTowardsTheFingerUntilItCoolsDown) {
    // Lane 1 (x 100) at 1.0 s, then lane 9 (x 900) at 1.5 s with speed 400: x 300.
    Sequence notes = MakeSequence({{T(1), T(1.1), 61}, {T(1.5), T(1.6), 69}});
    auto generator = MakeGenerator();
    generator.maxTouchMoveVelocity = 400;
    generator.GenerateBlocks(std::vector<const Sequence*>{&notes});
    ASSERT_EQ(generator.blocks.size(), 2u);
    EXPECT_FLOAT_EQ(generator.blocks[1].x, 300);
    EXPECT_EQ(generator.blocks[1].lane, 9);
    EXPECT_EQ(generator.blocks[1].prev, 0);

    generator.cooldownSeconds = 0.4f;
    generator.GenerateBlocks(std::vector<const Sequence*>{&notes});
    EXPECT_FLOAT_EQ(generator.blocks[1].x, 900);
    EXPECT_EQ(generator.blocks[1].prev, -1);
}

namespace {

// Every increasing assignment of blocks to fingers, cheapest first found.
std::vector<int> ExhaustiveAssignment(const std::vector<float>& fingerX, const std::vector<float>& blockX) {
    std::vector<int> best, current(blockX.size());
    float bestCost = std::numeric_limits<float>::max();
    std::function<void(std::size_t, std::size_t, float)> search = [&](std::size_t b, std::size_t t, float cost) {
        if (b == blockX.size()) {
            if (cost < bestCost) {
                bestCost = cost;
                best = current;
            }
            return;
        }
        for (std::size_t f = t; f < fingerX.size(); ++f) {
            current[b] = static_cast<int>(f);
            search(b + 1, f + 1, cost + std::fabs(fingerX[f] - blockX[b]));
        }
    };
    search(0, 0, 0);
    return best;
}

// Fingers are placed by a first run of one-block batches (far apart in time,
// so no speed limit), then one batch is assigned and compared with trying
// every assignment.
void CheckAssignments(int rounds, int minFingers, int maxFingers, int minBlocks, bool integerLanes, unsigned seed) {
    std::mt19937 random(seed);
    for (int round = 0; round < rounds; ++round) {
        const int fingers = minFingers +
                            static_cast<int>(random() % static_cast<unsigned>(maxFingers - minFingers + 1));
        auto generator = MakeGenerator(fingers);
        if (!integerLanes) {
            for (int lane = 0; lane < 12; ++lane) generator.laneX[lane] = 60 + 1800.0f / 11 * static_cast<float>(lane);
        }
        generator.cooldownSeconds = 1000;
        std::vector<PieceNote> pieceNotes;
        for (int f = 0; f < fingers; ++f) {
            pieceNotes.push_back({T(10.0 * f), T(10.0 * f + 0.1), static_cast<std::uint8_t>(60 + random() % 12)});
        }
        const int most = std::min(fingers, 12);
        const int count = minBlocks + static_cast<int>(random() % static_cast<unsigned>(most - minBlocks + 1));
        std::vector<std::uint8_t> keys;
        while (static_cast<int>(keys.size()) < count) {
            const auto key = static_cast<std::uint8_t>(60 + random() % 12);
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        }
        const int last = T(10.0 * fingers + 10);
        for (auto key : keys) pieceNotes.push_back({last, last + 96, key});
        Sequence notes = MakeSequence(pieceNotes);
        generator.GenerateBlocks(std::vector<const Sequence*>{&notes});

        std::vector<float> fingerX(static_cast<std::size_t>(fingers), 0.0f);
        std::vector<float> blockX;
        std::vector<int> assigned;
        for (const auto& block : generator.blocks) {
            if (block.note->start < last) {
                fingerX[static_cast<std::size_t>(block.touchIndex)] = block.x;
            } else {
                blockX.push_back(block.x);
                assigned.push_back(block.touchIndex);
            }
        }
        // The chart lists the last batch by start tick, which keeps its left-to-right order.
        ASSERT_TRUE(std::is_sorted(blockX.begin(), blockX.end()));
        ASSERT_EQ(assigned, ExhaustiveAssignment(fingerX, blockX)) << "round " << round;
    }
}

}  // namespace

TEST(BlockGenerator, FingerAssignmentMatchesTheExhaustiveSearchForFewFingers) {
    CheckAssignments(300, 2, 6, 1, false, 7);
}

// Many fingers take the bounded search; with whole-number lanes every tie is
// exact, so it must pick the same cheapest assignment and the same first of equals.
TEST(BlockGenerator, FingerAssignmentForManyFingersKeepsTheResultAndTieBreak) {
    CheckAssignments(12, 16, 18, 6, true, 11);
}

TEST(BlockGenerator, ManyFingersAndLanesStayBoundedAndBadLaneSettingsFailClearly) {
    // 128 fingers over 128 lanes, batches of every key and of every other key:
    // trying every assignment would never finish.
    SingleLaneBlockGenerator generator;
    generator.maxTouchCount = 1'000'000;
    generator.laneCount = 1'000'000;
    for (int i = 0; i < SingleLaneBlockGenerator::MAX_LANE_COUNT; ++i) generator.laneX.push_back(static_cast<float>(i));
    std::vector<PieceNote> pieceNotes;
    for (int round = 0; round < 50; ++round) {
        for (int key = 0; key < 128; key += 1 + round % 2) {
            pieceNotes.push_back({T(round), T(round + 0.1), static_cast<std::uint8_t>(key)});
        }
    }
    Sequence notes = MakeSequence(pieceNotes);
    generator.GenerateBlocks(std::vector<const Sequence*>{&notes});
    EXPECT_EQ(generator.TouchCount(), SingleLaneBlockGenerator::MAX_TOUCH_COUNT);
    EXPECT_EQ(generator.blocks.size(), pieceNotes.size());

    generator.laneCount = 0;
    EXPECT_THROW(generator.GenerateBlocks(std::vector<const Sequence*>{&notes}), std::invalid_argument);
    generator.laneCount = 12;
    generator.laneX.resize(3);
    EXPECT_THROW(generator.GenerateBlocks(std::vector<const Sequence*>{&notes}), std::invalid_argument);
}

namespace {

// A digest of everything a chart says: per block its note, batch, lane, x,
// finger, type and link; then the background notes.
std::uint64_t ChartDigest(const SingleLaneBlockGenerator& generator) {
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&](std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            hash ^= (value >> (8 * i)) & 0xff;
            hash *= 1099511628211ull;
        }
    };
    auto note = [&](const Note& n) {
        mix(static_cast<std::uint64_t>(n.start));
        mix(n.note);
        mix(n.channel);
    };
    for (const BlockInfo& block : generator.blocks) {
        note(*block.note);
        mix(static_cast<std::uint64_t>(block.batch));
        mix(static_cast<std::uint64_t>(block.lane));
        std::uint32_t bits = 0;
        std::memcpy(&bits, &block.x, sizeof bits);
        mix(bits);
        mix(static_cast<std::uint64_t>(block.touchIndex));
        mix(static_cast<std::uint64_t>(block.type));
        mix(static_cast<std::uint64_t>(block.prev));
    }
    for (const Note* n : generator.backgroundNotes) note(*n);
    return hash;
}

// Dense notes over 600 s from a fixed linear congruential sequence, so the
// piece is the same with every standard library.
Sequence DenseSequence(int count, std::uint32_t seed) {
    std::uint32_t state = seed;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<PieceNote> notes;
    std::vector<std::int32_t> starts;
    for (int i = 0; i < count; ++i) starts.push_back(static_cast<std::int32_t>(next() % (600 * 960)));
    std::sort(starts.begin(), starts.end());
    for (std::int32_t start : starts) {
        const auto duration = static_cast<std::int32_t>(48 + next() % 1900);
        notes.push_back({start, start + duration, static_cast<std::uint8_t>(36 + next() % 61)});
    }
    return MakeSequence(notes);
}

}  // namespace

// Charts of dense pieces with many fingers, as the exhaustive finger search made them.
TEST(BlockGenerator, DenseChartsWithManyFingersAreTheOnesTheExhaustiveSearchMade) {
    struct Case {
        int notes;
        int fingers;
        float speed;
        std::uint64_t digest;
    };
    for (const Case c : {Case{20000, 12, 600, 0x7cec1bf3706150b2ull}, Case{40000, 12, 600, 0xacd16647bb85ead0ull},
                         Case{20000, 3, 600, 0x974173c852493fbcull}, Case{8000, 16, 300, 0xe385b2c8c7e674e4ull}}) {
        auto generator = MakeGenerator(c.fingers);
        for (int lane = 0; lane < 12; ++lane) generator.laneX[lane] = 60 + 1800.0f / 11 * static_cast<float>(lane);
        generator.minTapInterval = 0.2f;
        generator.cooldownSeconds = 1.5f;
        generator.maxTouchMoveVelocity = c.speed;
        Sequence notes = DenseSequence(c.notes, static_cast<std::uint32_t>(c.notes + c.fingers));
        generator.GenerateBlocks(std::vector<const Sequence*>{&notes});
        EXPECT_EQ(ChartDigest(generator), c.digest) << c.notes << " notes, " << c.fingers << " fingers";
    }
}

TEST(BlockGenerator, LanePositionsThatAreNoNumbersStillGiveEveryBlockARealFinger) {
    // A NaN block width puts every lane at NaN: no matching has a cost.
    auto generator = MakeGenerator(3);
    std::fill(generator.laneX.begin(), generator.laneX.end(), std::numeric_limits<float>::quiet_NaN());
    Sequence chords = MakeSequence({{0, 100, 60}, {0, 100, 64}, {T(1), T(1.5), 62}, {T(1), T(1.5), 67}});
    generator.GenerateBlocks(std::vector<const Sequence*>{&chords});
    ASSERT_EQ(generator.blocks.size(), 4u);
    for (const BlockInfo& block : generator.blocks) {
        EXPECT_GE(block.touchIndex, 0);
        EXPECT_LT(block.touchIndex, 3);
    }
}
