#pragma once
// One sample of the bank played for one note. Voice::On (main thread) turns an
// applied zone into plain numbers: sample step, clamped positions, gains,
// pan, filter, envelope and oscillator settings. Voice::Process (audio thread)
// renders from them, updating modulation once every 256 frames, and reads
// samples without interpolation.
//
// The gain is a straight line within a segment: it runs from the envelope's
// and the tremolo's value at the segment's first frame to their value after
// its last, and no segment crosses the end of an envelope stage. So a note
// starts on its first frame and no gain moves in steps.
//
// A voice always sounds: a release that comes before MIN_NOTE_SECONDS of
// attack have played waits until they have, then falls from the level
// reached. A note-on and note-off in the same buffer are thus heard.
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
#include "synth/Sf2Modulator.h"
#include "synth/Sf2Quality.h"
#include "synth/Sf2Table.h"
#include "synth/Sf2Warnings.h"

namespace Dozud::V3 {

// What the modulators make of one note (the standard model): their sum at
// note-on by generator, in the generators' units, and those that move while
// it sounds, with in `live.applied` their part of that sum.
struct Sf2NoteModulation {
    std::array<float, 64> deltas{};
    Sf2LiveModulators live;
};

struct Sf2Voice {
    static constexpr std::int16_t ModeNoLoop = 0;
    static constexpr std::int16_t ModeContinuousLoop = 1;
    static constexpr std::int16_t ModeLoopProceed = 3;
    // Sample positions per output frame are kept below this, so that the play
    // position stays a small finite number whatever the tuning generators say.
    static constexpr float MAX_STEP = 65536.0f;
    static constexpr double MIN_NOTE_SECONDS = 0.010;
    // How long a stolen voice or one cut by its exclusive class takes to fall silent.
    static constexpr double FADE_SECONDS = 0.004;

    std::int32_t id = 0;
    std::int32_t next = -1;
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    std::int32_t channel = 0;
    float channelGainLeft = 0;
    float channelGainRight = 0;
    float channelPitch = 1;
    float attenuation = 1;
    float gain = 0;       // at the start of the present segment
    float gainDelta = 0;  // change per frame within the ramp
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
    // Control updates come at the counts whose sum with this is a multiple
    // of 256 (and at the first frame): the synthesizer sets it from its own
    // frame clock when the voice starts, so that all voices update on one
    // grid and a four-voice group's segments are not cut at each voice's
    // own update times.
    std::int32_t controlOffset = 0;
    bool killed = false;
    // A releasing voice ends once its output has stayed quiet this long; a
    // buffer at least this long is enough by itself, shorter ones add up, so
    // that a few frames near a zero crossing end nothing.
    static constexpr std::int32_t QUIET_FRAMES = 256;
    std::int32_t quietFrames = 0;
    const Sf2File::SampleHeader* sample = nullptr;
    // The volume envelope is brought up to date at every segment start.
    std::int32_t lastVolCount = 0;
    // The present gain line: rampGain at count rampCount, until rampEnd. A
    // ramp runs from one control update, stage end or waiting release to the
    // next; rendering it in shorter segments (the four-voice renderer cuts
    // where any of its voices must) gives the same gains.
    std::int32_t rampCount = 0;
    std::int32_t rampEnd = 0;
    float rampGain = 0;
    // The tremolo's gain factor at the last oscillator update and at the next:
    // within a control period it moves in a straight line between them.
    float lfoGain = 1;
    float lfoGainNext = 1;
    // A release that waits for the note's minimum length (count offAt).
    bool offPending = false;
    std::int32_t offAt = 0;
    std::int32_t fadeFrames = 0;
    bool fading = false;
    std::int16_t exclusiveClass = 0;
    // Voices started by one note-on share it, so that an exclusive class
    // does not cut its own note's other voices. Set by the synthesizer.
    std::uint32_t noteId = 0;
    // The sound model, set by the synthesizer before On. Standard voices read
    // samples with 4-point interpolation, their volume envelope falls in
    // decibels, velocity acts through the default modulators, and panLeft and
    // panRight hold one pan of the channel's and the zone's pan together.
    Sf2Quality quality = Sf2Quality::AsDesigned;
    std::int16_t zonePan = 0;
    // The velocity's part of the channel gains: v / 127, or (v / 127)^2 in the standard model.
    float velocityGain = 0;
    // Modulators that follow the channel's controllers (standard model).
    Sf2LiveModulators live;
    // Each live destination's value at note-on, for the pitch ones, which act relative to it.
    std::array<float, Sf2LiveModulators::MAX_DESTINATIONS> liveAtOn{};
    // The live modulators moved: the next control update recomputes pitch,
    // cut-off and the tremolo whatever its flags.
    bool modulationChanged = false;
    // step as note-on set it, before live tuning modulators.
    float baseStep = 0;
    // The attenuation the next gain ramp starts from: a modulated
    // attenuation changes along a ramp, not in a step.
    float rampAttenuation = 1;
    std::uint8_t channelPan = 64;
    // Frames of the array from start on: interpolation reads up to two past
    // the play position and stays below this.
    std::uint32_t readable = 0;
    // The play position has wrapped to the loop's start at least once: the
    // frame interpolation reads before the loop's first is then its last.
    bool looped = false;

    void Init(std::int32_t id, std::span<const float> data, const Sf2Table& table);
    // note, velocity, channel and quality are set before; the caller sets
    // channelPitch and the channel gains after.
    // In the standard model the modulation's deltas add to the zone's values
    // (none given: the default modulators at the note's velocity); the
    // as-designed model ignores modulators.
    void On(const Sf2File::SampleHeader& sample, const Sf2Zone& zone, const Sf2NoteModulation* modulation = nullptr);
    // Audio thread: the live modulators again at the channel's new
    // controller values. The voice's parameters change at once; pitch,
    // cut-off and gain follow at the next control update, the gain along
    // that segment's ramp.
    void UpdateModulators(const Sf2ControllerState& state);
    // The synthesizer's gains for the voice's channel: master, volume and
    // expression, with the channel's pan in the cheap model; the voice adds
    // its velocity, and in the standard model pans by the channel's pan and
    // its own together.
    void SetChannelGains(float left, float right, std::uint8_t channelPan);
    void Off();
    // Falls silent over FADE_SECONDS from the present gain; a note-off after
    // it changes nothing.
    void Fade();
    void Kill();
    bool IsFinished() const { return volEnv.stage == Sf2Envelope::StageDone; }
    // Adds the voice into an interleaved stereo buffer; warnings go to the ring.
    void Process(std::span<float> buffer, Sf2WarningRing& warnings);
    void Update(bool lfoFlag, bool envFlag);
    // The modulation envelope as its pitch and cut-off routes read it: its
    // gain, but in the standard model on the convex curve during the attack.
    float ModEnvValue() const;

    // The steps of Process, shared with the four-voice renderer: a segment
    // runs from one control update to the next (or the buffer's end) with
    // fixed gains, step, loop state and filter coefficients.
    // Updates if one is due; false if the voice ended (negative position,
    // or its volume envelope is done).
    bool StartSegment(Sf2WarningRing& warnings);
    // The count of the first control update after `from`, of period mask + 1.
    std::int32_t NextUpdate(std::int32_t from, std::int32_t mask) const {
        return from + mask + 1 - ((from + controlOffset) & mask);
    }
    // The segment's longest length: to the end of the present ramp.
    int FramesToUpdate() const { return rampEnd > count ? rampEnd - count : 1; }
    // Sets gain for a segment that starts now.
    void BeginRamp() { gain = rampGain + gainDelta * static_cast<float>(count - rampCount); }
    // The largest gain of the segment, which scales the output's extremes.
    float RampPeak(int frames) const {
        const float end = gain + gainDelta * static_cast<float>(frames);
        return end > gain ? end : gain;
    }
    double SegmentStep() const;
    // The render loops keep play positions in 32.32 fixed point: a step and
    // a sample index are then one integer instruction each. Positions are
    // never negative there (StartSegment ends a voice that gets one).
    static constexpr double FIXED_ONE = 4294967296.0;
    static std::uint64_t ToFixed(double position) { return static_cast<std::uint64_t>(position * FIXED_ONE); }
    static double FromFixed(std::uint64_t position) { return static_cast<double>(position) / FIXED_ONE; }
    // The fraction of a position, to 24 bits (a float's own precision), by
    // a signed conversion, which is one instruction.
    static float Fraction(std::uint64_t position) {
        return static_cast<float>(static_cast<std::int32_t>((position & 0xFFFFFFFFu) >> 8)) * (1.0f / 16777216.0f);
    }
    bool SegmentLoops() const;
    // The end-of-buffer checks on the output's extremes (after the gain) of
    // the buffer's `frames`.
    void FinishBuffer(float min, float max, int frames, Sf2WarningRing& warnings);

    // A generator's value with its modulators, in the units a live
    // modulator's destination keeps: the generator's own, but centibels for
    // initialAttenuation (the zone's part at 0.04 dB a unit).
    static double ModulatedValue(const Sf2Zone& zone, const Sf2NoteModulation* modulation, GeneratorType type);

private:
    void Release();
    void SyncVolEnv();
    void StartRamp();
    template <bool Filtered, bool Looping, bool Interpolated>
    int Render(float* out, int frames, double inc, float& min, float& max);
    template <bool Interpolated>
    int RenderSegment(float* out, int frames, double inc, float& min, float& max);
};

}  // namespace Dozud::V3
