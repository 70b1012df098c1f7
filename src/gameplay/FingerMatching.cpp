#include "gameplay/FingerMatching.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Lumavell::Levels::Gameplay {

namespace {

float Distance(float a, float b) { return std::fabs(a - b); }

void Exhaustive(std::span<const float> fingerX, std::span<const float> blockX, std::span<std::int32_t> best,
                std::vector<std::int32_t>& current, std::size_t blockIndex, std::size_t fingerIndex, float cost,
                float& minCost) {
    if (blockIndex == blockX.size()) {
        if (cost < minCost) {
            minCost = cost;
            std::copy(current.begin(), current.end(), best.begin());
        }
        return;
    }
    // Fingers that would leave too few for the remaining blocks lead to no
    // assignment; skipping them changes nothing but the time.
    const std::size_t lastFinger = fingerX.size() - (blockX.size() - blockIndex);
    for (std::size_t t = fingerIndex; t <= lastFinger; ++t) {
        current[blockIndex] = static_cast<std::int32_t>(t);
        Exhaustive(fingerX, blockX, best, current, blockIndex + 1, t + 1,
                   cost + Distance(fingerX[t], blockX[blockIndex]), minCost);
    }
}

constexpr double SMALL_SEARCH = 24;

// C(m, n), saturating once past the small search.
double CombinationCount(std::size_t m, std::size_t n) {
    double count = 1;
    for (std::size_t k = 1; k <= n && count <= SMALL_SEARCH; ++k) {
        count = count * static_cast<double>(m - n + k) / static_cast<double>(k);
    }
    return count;
}

// Relative rounding a sum of n non-negative floats can lose, with room to spare.
double RoundingAllowance(std::size_t n) { return static_cast<double>(n + 2) * std::ldexp(1.0, -23); }

}  // namespace

float MatchFingersExhaustively(std::span<const float> fingerX, std::span<const float> blockX,
                               std::span<std::int32_t> fingers) {
    std::fill(fingers.begin(), fingers.end(), -1);
    if (blockX.empty() || blockX.size() > fingerX.size()) return 0;
    std::vector<std::int32_t> current(blockX.size(), -1);
    float minCost = std::numeric_limits<float>::max();
    Exhaustive(fingerX, blockX, fingers, current, 0, 0, 0, minCost);
    return minCost;
}

// The same walk as the exhaustive search, in the same order, skipping only
// subtrees that cannot hold an assignment cheaper than the best so far, so it
// records the same winner:
// - a bound from the cheapest real-valued completion (a dynamic program over
//   blocks and fingers), widened by the float rounding the sums could lose;
// - a memo of the smallest prefix cost each (block, next finger) state has
//   been fully searched with: float addition is monotonic, so arriving again
//   with a prefix no cheaper cannot beat what that search already found;
// - a starting best just above the bound of the whole batch, so the first
//   near-optimal assignment prunes at once (if rounding ever left nothing
//   below it, the search runs again from the largest float).
float FingerMatcher::Match(std::span<const float> fingerX, std::span<const float> blockX,
                           std::span<std::int32_t> fingers) {
    const std::size_t n = blockX.size();
    const std::size_t m = fingerX.size();
    std::fill(fingers.begin(), fingers.end(), -1);
    if (n == 0 || n > m) return 0;
    fingerX_ = fingerX;
    blockX_ = blockX;
    best_ = fingers;
    current_.assign(n, -1);
    // A handful of combinations (the presets' two or three fingers) are
    // quicker tried than bounded.
    if (CombinationCount(m, n) <= SMALL_SEARCH) {
        minCost_ = std::numeric_limits<float>::max();
        Exhaustive(fingerX, blockX, fingers, current_, 0, 0, 0, minCost_);
        return minCost_;
    }

    const std::size_t stride = m + 1;
    suffixCost_.assign((n + 1) * stride, std::numeric_limits<double>::infinity());
    auto at = [&](std::size_t i, std::size_t t) -> double& { return suffixCost_[i * stride + t]; };
    for (std::size_t t = 0; t <= m; ++t) at(n, t) = 0;
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t t = m - (n - i) + 1; t-- > 0;) {
            const double take = static_cast<double>(Distance(fingerX[t], blockX[i])) + at(i + 1, t + 1);
            at(i, t) = std::min(take, at(i, t + 1));
        }
    }

    const double bound = at(0, 0) * (1 + RoundingAllowance(n));
    const float start = bound < static_cast<double>(std::numeric_limits<float>::max())
                            ? std::nextafter(static_cast<float>(bound), std::numeric_limits<float>::infinity())
                            : std::numeric_limits<float>::max();
    for (const float initial :
         {std::max(start, std::numeric_limits<float>::min()), std::numeric_limits<float>::max()}) {
        searchedPrefix_.assign((n + 1) * stride, std::numeric_limits<float>::infinity());
        minCost_ = initial;
        Search(0, 0, 0);
        if (best_[0] != -1) break;
    }
    return minCost_;
}

void FingerMatcher::Search(std::size_t blockIndex, std::size_t fingerIndex, float cost) {
    const std::size_t n = blockX_.size();
    if (blockIndex == n) {
        if (cost < minCost_) {
            minCost_ = cost;
            std::copy(current_.begin(), current_.end(), best_.begin());
        }
        return;
    }
    const std::size_t state = blockIndex * (fingerX_.size() + 1) + fingerIndex;
    float& searched = searchedPrefix_[state];
    if (cost >= searched) return;
    const double lower = (static_cast<double>(cost) + suffixCost_[state]) * (1 - RoundingAllowance(n));
    if (lower >= static_cast<double>(minCost_)) return;
    // Fingers that would leave too few for the remaining blocks lead to no
    // assignment; skipping them changes nothing but the time.
    const std::size_t lastFinger = fingerX_.size() - (n - blockIndex);
    for (std::size_t t = fingerIndex; t <= lastFinger; ++t) {
        current_[blockIndex] = static_cast<std::int32_t>(t);
        Search(blockIndex + 1, t + 1, cost + Distance(fingerX_[t], blockX_[blockIndex]));
    }
    searched = std::min(searched, cost);
}

}  // namespace Lumavell::Levels::Gameplay
