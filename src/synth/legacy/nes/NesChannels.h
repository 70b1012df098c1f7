/*
 * Declares a shared base that owns all the per-frame state, and three channels that differ in
 * waveform and in how pitch or note becomes a phase step. Init calls BuildStepTable, NoteOn runs
 * the first frame, and each Render call yields one sample and moves the frame count on. Sequences
 * and effects are public, to be filled before Init or a note. The pulse and triangle step tables
 * are empty until Init, so no note may start before it.
 */
#pragma once
// NES-style tone channels driven the way tracker instruments drive them:
// volume, note, pitch and duty follow instrument sequences and effects stepped
// at 60 frames a second. Frames are counted per sample in both protocols, so
// a channel sounds the same whatever the buffer size.

#include <array>
#include <cstdint>
#include <vector>

#include "synth/legacy/nes/Sequences.h"
#include "synth/legacy/voice/MidiComponent.h"

namespace Dozud::Synth::FamiTracker {

class FamiBase : public MidiComponent {
public:
    static constexpr double ClockFreq = 1789772.727;
    static constexpr int Volm2GainTableMod = 15;
    static constexpr int Note2PitcTableMod = 255;
    static constexpr int Pitc2StepTableMod = 2047;
    static const std::array<double, 16> VibratoDepthTable;
    static const std::array<int, 16 * 64> VibratoTable;
    static const std::array<int, 16 * 64> TremoloTable;
    static const std::array<double, 16> Volm2GainTable;
    static const std::array<int, 128> Note2PitcTable;

    ModSequence VolumeMod{15}, ArpeggioMod, PitchMod, DutyMod;
    EffectSequence ArpeggioEffect;
    // Semitone offsets that arpeggioCounter cycles through, one per frame.
    std::array<int, 3> arpeggioTable{};
    int arpeggioCounter = 0;
    EffectSequence NoteUpEffect, NoteDownEffect;
    EffectSequence VolumeSlideEffect;
    int volumeSlide = 0;
    EffectSequence PitchSlideEffect;
    // The slide so far, its change per frame, and the signed distance at which it stops, all in
    // period units.
    int pitchSlide = 0, pitchSlideSpeed = 0, pitchSlideTarget = 0;
    EffectSequence TremoloEffect;
    // Depth is the offset of a table row, a multiple of 64, and the counter is the position within
    // that row.
    int tremoloDepth = 0, tremoloStep = 0, tremoloCounter = 0;
    EffectSequence VibratoEffect;
    int vibratoDepth = 0, vibratoStep = 0, vibratoCounter = 0;
    EffectSequence VolumeEffect, PitchEffect, DutyEffect;
    double FrameRate = 60;
    double framesPerSample = 0;
    // Fraction of the current frame that has passed; going above 1 triggers the next frame.
    double frameCounter = 0;
    bool muted = false;
    // volume persists between frames as the base level, while currentVolume, currentNote and
    // currentPitch are derived again in each one.
    int volume = 0, currentVolume = 0, currentNote = 0, currentPitch = 0, currentDuty = 0;
    double gain = 0, step = 0, phase = 0;

    void Init(double sampleRate) override;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    void NoteOff(std::uint8_t note, std::uint8_t velocity) override;
    // A volume sequence without a loop holds at its release point and stays active until NoteOff
    // lets it run out.
    bool IsFinished() override { return muted || !VolumeMod.IsActive(); }
    void AdvanceFrame();
    using MidiComponent::Render;
    // One sample.
    double Render();
    void Process(std::span<float> buffer) override;

protected:
    // The flag has no influence; both ways of rendering go through the same per-sample path.
    double RenderSample(bool flag) override { return Render(); }
    // The channel's own step for the current pitch or note, and its wave.
    virtual double StepFor() const = 0;
    // Returns the sample before gain and moves the phase on, so it must be called once per output
    // sample.
    virtual double Wave() = 0;
    virtual void BuildStepTable(double sampleRate) = 0;

private:
    void TakeFrame();
};

class NesPulse : public FamiBase {
public:
    static const std::array<std::uint8_t, 32> WaveTable;
    // Phase step per sample, indexed by currentPitch from 0 to 2047.
    std::vector<double> stepTable;

    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;

protected:
    double StepFor() const override;
    double Wave() override;
    void BuildStepTable(double sampleRate) override;
};

class NesTriangle : public FamiBase {
public:
    static const std::array<float, 64> WaveTable;
    std::vector<double> stepTable;

protected:
    double StepFor() const override;
    double Wave() override;
    void BuildStepTable(double sampleRate) override;
};

class NesNoise : public FamiBase {
public:
    // Clock periods between register shifts, shortest first; StepFor counts from the far end so
    // that higher keys shift faster.
    static constexpr std::array<int, 16> PeriodTable = {4,   8,   16,  32,  64,  96,   128,  160,
                                                        202, 254, 380, 508, 762, 1016, 2034, 4068};
    std::array<double, 16> stepTable{};
    // Must not be zero, since the feedback would then keep it at zero. It runs on across notes.
    std::uint32_t shiftReg = 1;
    int noiseMode = 13;

protected:
    double StepFor() const override;
    double Wave() override;
    void BuildStepTable(double sampleRate) override;
};

}  // namespace Dozud::Synth::FamiTracker
