#pragma once
// A voice's delay-attack-hold-decay-sustain-release envelope, advanced at
// control rate: straight lines in amplitude, times in output samples.

#include <cstdint>

#include "synth/Sf2Table.h"

namespace Dozud::V3 {

struct Sf2Envelope {
    static constexpr std::uint8_t StageDelay = 0;
    static constexpr std::uint8_t StageAttack = 1;
    static constexpr std::uint8_t StageHold = 2;
    static constexpr std::uint8_t StageDecay = 3;
    static constexpr std::uint8_t StageSustain = 4;
    static constexpr std::uint8_t StageRelease = 5;
    static constexpr std::uint8_t StageDone = 6;

    const char* name = "";  // "vol" or "mod"
    std::int32_t delayTime = 0;
    std::int32_t attackTime = 0;
    std::int32_t holdTime = 0;
    std::int32_t decayTime = 0;
    std::int32_t releaseTime = 0;
    float sustainGain = 0;
    std::uint8_t stage = StageDone;
    float gain = 0;
    float gainStep = 0;
    std::int32_t time = 0;
    std::int32_t stageTime = 0;

    // Times in seconds.
    void On(const Sf2Table& table, double delay, double attack, double hold, double decay, double release,
            float sustain);
    void Off();
    void Kill();
    void Advance(std::int32_t count);
};

}  // namespace Dozud::V3
