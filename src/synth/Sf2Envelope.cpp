#include "synth/Sf2Envelope.h"

#include <cmath>

#include "synth/Sf2Quality.h"

namespace Dozud::V3 {

namespace {

std::int32_t ToSamples(const Sf2Table& table, double seconds) {
    const double samples = static_cast<double>(table.sampleRate) * seconds;
    // The clamped generators keep times under a few minutes; the guard keeps a
    // hand-built zone from overflowing the conversion.
    if (!(samples < 2e9)) return 2000000000;
    const auto n = static_cast<std::int32_t>(samples);
    return n < table.minSampleCount ? 0 : n;
}

}  // namespace

void Sf2Envelope::On(const Sf2Table& table, double delay, double attack, double hold, double decay, double release,
                     float sustain) {
    delayTime = ToSamples(table, delay);
    attackTime = ToSamples(table, attack);
    holdTime = ToSamples(table, hold);
    decayTime = ToSamples(table, decay);
    releaseTime = ToSamples(table, release);
    sustainGain = sustain;
    stage = StageDelay;
    gain = 0;
    gainStep = 0;
    time = 0;
    stageTime = delayTime;
    decibels = false;
    levelStage = false;
    level = levelStep = 0;
    quietGain = QUIET_GAIN;
}

void Sf2Envelope::UseDecibels() {
    decibels = true;
    sustainLevel = Sf2Standard::GainToLevel(sustainGain);
    // The decay stage only covers the part of the range down to the sustain.
    decayTime = static_cast<std::int32_t>(static_cast<double>(decayTime) * (1.0 - sustainLevel));
    quietGain = Sf2Standard::RELEASE_END_GAIN;
}

float Sf2Envelope::LevelGainAfter(std::int32_t frames) const {
    return Sf2Standard::LevelToGain(level + levelStep * static_cast<float>(frames));
}

void Sf2Envelope::Off() {
    if (!decibels) {
        Fade(releaseTime);
        return;
    }
    if (stage == StageDone) return;
    // From the level of the gain reached, whatever stage it was reached in.
    level = Sf2Standard::GainToLevel(gain);
    stage = StageRelease;
    time = 0;
    levelStage = true;
    gainStep = 0;
    const float endLevel = Sf2Standard::GainToLevel(quietGain);
    if (releaseTime <= 0 || level <= endLevel) {
        levelStep = 0;
        stageTime = 0;
        return;
    }
    levelStep = -1.0f / static_cast<float>(releaseTime);
    // The release ends at the frame its level reaches the end level.
    stageTime = static_cast<std::int32_t>(std::ceil((level - endLevel) / -levelStep));
}

void Sf2Envelope::Fade(std::int32_t frames) {
    if (stage == StageDone) return;
    levelStage = false;
    stage = StageRelease;
    time = 0;
    // A zero release ends at the next advance; a step of -gain/0 would only
    // put an infinity into the gain on the way there.
    gainStep = frames > 0 ? -gain / static_cast<float>(frames) : 0.0f;
    // The release ends where the line falls below QUIET_GAIN: at that frame
    // exactly, not at whichever advance first finds it there, so that a
    // voice ends on the same frame however its rendering is cut up.
    stageTime = frames > 0 ? frames : 0;
    if (gainStep < 0) {
        const double quiet = std::floor((static_cast<double>(gain) - quietGain) / -gainStep) + 1;
        if (quiet < stageTime) stageTime = quiet > 0 ? static_cast<std::int32_t>(quiet) : 0;
    }
}

void Sf2Envelope::Kill() {
    if (stage == StageDone) return;
    stage = StageDone;
    gain = 0;
    gainStep = 0;
    time = 0;
    stageTime = 0;
}

void Sf2Envelope::Advance(std::int32_t count) {
    if (stage == StageSustain || stage == StageDone) return;
    time += count;
    if (levelStage) {
        level += levelStep * static_cast<float>(count);
        gain = Sf2Standard::LevelToGain(level);
    } else {
        gain += gainStep * static_cast<float>(count);
    }
    if (time >= stageTime) {
        std::int32_t remaining = time - stageTime;
        std::uint8_t s = stage;
        std::int32_t length = 0;
        for (;;) {
            if (s == StageRelease || s == StageDecay) {
                s = s == StageRelease ? StageDone : StageSustain;
                length = 0;
                remaining = -1;
                break;
            }
            s = static_cast<std::uint8_t>(s + 1);
            length = s == StageAttack ? attackTime : s == StageHold ? holdTime : decayTime;
            if (remaining < length) break;
            remaining -= length;
        }
        stage = s;
        time = remaining;
        stageTime = length;
        SetStageValues();
    }
    if ((stage == StageSustain || stage == StageRelease) && gain < quietGain) stage = StageDone;
}

// The values at the start of the stage just entered. (The part of the step
// that fell into the new stage is not applied.)
void Sf2Envelope::SetStageValues() {
    levelStage = false;
    if (decibels && (stage == StageDecay || stage == StageSustain)) {
        levelStage = stage == StageDecay;
        level = stage == StageDecay ? 1.0f : sustainLevel;
        levelStep = stage == StageDecay ? (sustainLevel - 1.0f) / static_cast<float>(decayTime) : 0.0f;
        gain = stage == StageDecay ? 1.0f : sustainGain;
        gainStep = 0;
        return;
    }
    switch (stage) {
        case StageAttack:
            gain = 0;
            gainStep = 1.0f / static_cast<float>(attackTime);
            break;
        case StageHold:
            gain = 1;
            gainStep = 0;
            break;
        case StageDecay:
            gain = 1;
            gainStep = (sustainGain - 1) / static_cast<float>(decayTime);
            break;
        case StageSustain:
            gain = sustainGain;
            gainStep = 0;
            break;
        default:
            gain = 0;
            gainStep = 0;
            break;
    }
}

}  // namespace Dozud::V3
