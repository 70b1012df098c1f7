#pragma once
// A voice's delay-attack-hold-decay-sustain-release envelope, advanced at
// control rate: straight lines in amplitude, times in output samples.

#include <cstdint>
#include <limits>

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
    // Sustain and release end below this gain (-40 dB).
    static constexpr float QUIET_GAIN = 0.01f;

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
    // The standard model (UseDecibels): decay and release move `level` in a
    // straight line and the gain follows it in decibels.
    bool decibels = false;
    bool levelStage = false;  // the present stage moves the level, not the gain
    float level = 0;
    float levelStep = 0;
    float sustainLevel = 0;
    float quietGain = QUIET_GAIN;

    // Times in seconds.
    void On(const Sf2Table& table, double delay, double attack, double hold, double decay, double release,
            float sustain);
    // After On: decay and release in decibels as SoundFont 2.04 has them.
    // The decay and release times are those of the whole range
    // (Sf2Standard::ENVELOPE_RANGE_DB), so a decay to a sustain 48 dB down
    // takes half the decay time; a release ends at Sf2Standard::RELEASE_END_GAIN.
    void UseDecibels();
    void Off();
    // A release over `frames` from the present gain, whatever the zone's own
    // release: a stolen voice or one cut by its exclusive class fades out
    // this way instead of stopping on a click.
    void Fade(std::int32_t frames);
    void Kill();
    void Advance(std::int32_t count);

    // Frames until the present stage ends; stages that wait (sustain, done)
    // never end by themselves. A voice renders no segment across a stage's
    // end, so that within a segment the gain is one straight line.
    std::int32_t FramesLeft() const {
        if (stage == StageSustain || stage == StageDone) return std::numeric_limits<std::int32_t>::max();
        return stageTime > time ? stageTime - time : 0;
    }
    // The gain `frames` on within the present stage.
    float GainAfter(std::int32_t frames) const {
        if (levelStage) return LevelGainAfter(frames);
        const float g = gain + gainStep * static_cast<float>(frames);
        return g > 0 ? g : 0.0f;
    }

private:
    float LevelGainAfter(std::int32_t frames) const;
    void SetStageValues();
};

}  // namespace Dozud::V3
