#pragma once
// One sample of the bank played for one note. Voice::On (main thread) turns an
// applied zone into plain numbers: sample step, clamped positions, gains,
// pan, filter, envelope and oscillator settings. Voice::Process (audio thread)
// renders from them, updating modulation once every 256 frames, and reads
// samples without interpolation.
//
// A voice never reads outside its own sample: On clamps every position to the
// sample and the sample array, and the render loop ends or wraps before the
// read position reaches the sample's end or the loop's end.

#include <cstdint>
#include <span>

#include "synth/Sf2Envelope.h"
#include "synth/Sf2File.h"
#include "synth/Sf2Filter.h"
#include "synth/Sf2Lfo.h"
#include "synth/Sf2Table.h"
#include "synth/Sf2Warnings.h"

namespace Dozud::V3 {

struct Sf2Voice {
    static constexpr std::int16_t ModeNoLoop = 0;
    static constexpr std::int16_t ModeContinuousLoop = 1;
    static constexpr std::int16_t ModeLoopProceed = 3;
    // Sample positions per output frame are kept below this, so that the play
    // position stays a small finite number whatever the tuning generators say.
    static constexpr float MAX_STEP = 65536.0f;

    std::int32_t id = 0;
    std::int32_t next = -1;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    std::int32_t channel = 0;
    float channelGainLeft = 0;
    float channelGainRight = 0;
    float channelPitch = 1;
    float attenuation = 1;
    float gain = 0;
    float panLeft = 0;
    float panRight = 0;
    Sf2Lfo vibLfo;
    Sf2Lfo modLfo;
    bool useVibLfo = false;
    bool useModLfo = false;
    bool useModLfoToPitch = false;
    bool useModLfoToFilterFc = false;
    bool useModLfoToVolume = false;
    std::int16_t vibLfoToPitch = 0;
    std::int16_t modLfoToPitch = 0;
    std::int16_t modLfoToFilterFc = 0;
    std::int16_t modLfoToVolume = 0;
    Sf2Filter filter;
    bool useFilter = false;
    float filterFc = 0;
    Sf2Envelope volEnv;
    Sf2Envelope modEnv;
    bool useModEnv = false;
    bool useModEnvToPitch = false;
    bool useModEnvToFilterFc = false;
    std::int16_t modEnvToPitch = 0;
    std::int16_t modEnvToFilterFc = 0;
    std::span<const float> data;
    const Sf2Table* table = nullptr;
    std::int16_t mode = ModeNoLoop;
    std::uint32_t start = 0;
    std::uint32_t startOffset = 0;
    std::uint32_t duration = 0;
    std::uint32_t loopStart = 0;  // relative to start, like loopEnd
    std::uint32_t loopEnd = 0;
    std::uint32_t loopDuration = 0;  // 0: the zone's loop is unusable and the voice plays as unlooped
    float step = 0;
    float curStep = 0;
    double phase = 0;
    std::int32_t count = 0;
    std::int32_t lastLfoCount = 0;
    std::int32_t lastEnvCount = 0;
    std::int32_t lfoMask = 255;
    std::int32_t envMask = 255;
    bool killed = false;
    const Sf2File::SampleHeader* sample = nullptr;

    void Init(std::int32_t id, std::span<const float> data, const Sf2Table& table);
    // note, velocity and channel are set before; the caller sets channelPitch
    // and the channel gains after.
    void On(const Sf2File::SampleHeader& sample, const Sf2Zone& zone);
    void Off();
    void Kill();
    bool IsFinished() const { return volEnv.stage == Sf2Envelope::StageDone; }
    // Adds the voice into an interleaved stereo buffer; warnings go to the ring.
    void Process(std::span<float> buffer, Sf2WarningRing& warnings);
    void Update(bool lfoFlag, bool envFlag);

    // The steps of Process, shared with the four-voice renderer: a segment
    // runs from one control update to the next (or the buffer's end) with
    // fixed gains, step, loop state and filter coefficients.
    // Updates if one is due; false if the voice ended (negative position).
    bool StartSegment(Sf2WarningRing& warnings);
    int FramesToUpdate() const;
    double SegmentStep() const;
    bool SegmentLoops() const;
    // The end-of-buffer checks on the output's extremes (after the gain).
    void FinishBuffer(float min, float max, Sf2WarningRing& warnings);

private:
    template <bool Filtered, bool Looping>
    int Render(float* out, int frames, double inc, float& min, float& max);
};

}  // namespace Dozud::V3
