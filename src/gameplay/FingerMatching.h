#pragma once
// Which virtual finger plays each block of a batch. The blocks, sorted by x,
// take fingers in increasing finger order (the leftmost block the lowest
// chosen finger); the assignment with the least sum of |finger's last x -
// block's x|, added up in float block by block, wins, and among equally cheap
// ones the first in lexicographic finger order.
//
// MatchFingersExhaustively tries every combination in that order: the
// definition, and the reference the tests hold FingerMatcher to. FingerMatcher
// gives exactly the same answer without visiting every combination (their
// number grows with C(fingers, blocks)).

#include <cstdint>
#include <span>
#include <vector>

namespace Lumavell::Levels::Gameplay {

// Writes the finger of each block into `fingers` (as long as `blockX`) and
// returns the cost; with more blocks than fingers, -1 everywhere and 0.
float MatchFingersExhaustively(std::span<const float> fingerX, std::span<const float> blockX,
                               std::span<std::int32_t> fingers);

class FingerMatcher {
public:
    float Match(std::span<const float> fingerX, std::span<const float> blockX, std::span<std::int32_t> fingers);

private:
    void Search(std::size_t blockIndex, std::size_t fingerIndex, float cost);

    std::span<const float> fingerX_, blockX_;
    std::span<std::int32_t> best_;
    std::vector<std::int32_t> current_;
    // The cheapest real cost of placing blocks i.. on fingers t.., row-major by i.
    std::vector<double> suffixCost_;
    // The smallest prefix cost each (block, next finger) state was fully searched with.
    std::vector<float> searchedPrefix_;
    float minCost_ = 0;
};

}  // namespace Lumavell::Levels::Gameplay
