#pragma once
// Players of recorded samples: one that loops (continuously, or until the
// key is released) and one that plays a number of passes.

#include <memory>
#include <vector>

#include "synth/legacy/voice/MidiComponent.h"

namespace Dozud::Synth {

class SampleGenerator : public MidiGenerator {
public:
    bool KeyTrack = true;
    int KeyCenter = 60;
    double Level = 0;  // decibels
    double gain = 1;
    int Start = 0;  // frames
    int End = 0;
    int duration = 0;
    double Rate = 44100;
    int Channels = 1;  // frames are interleaved; the first channel plays
    std::shared_ptr<const std::vector<double>> Samples;

    // Checks the sample's bounds against its data and throws
    // std::invalid_argument for a player that would read outside it.
    void Init(double sampleRate) override;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;

protected:
    int Frames() const;
    double Read(double position) const;
};

class ContinuousSampleGenerator : public SampleGenerator {
public:
    int LoopStart = 0;
    int LoopEnd = 0;
    int loopDuration = 0;
    bool UseSustain = false;

    void Init(double sampleRate) override;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    bool IsFinished() override { return !UseSustain || phase > End; }
    void Process(std::span<float> buffer) override;

protected:
    double RenderSample(bool flag) override;

private:
    double Output() const;
    void Wrap();
};

class OneshotSampleGenerator : public SampleGenerator {
public:
    bool IgnoreNoteOff = false;
    int Count = 1;
    int count = kNeverPlayed;

    void Init(double sampleRate) override;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    void NoteOff(std::uint8_t note, std::uint8_t velocity) override;
    // Finished once the last pass has played.
    bool IsFinished() override { return count >= Count; }
    void Process(std::span<float> buffer) override;

protected:
    double RenderSample(bool flag) override;

private:
    static constexpr int kNeverPlayed = 0x7FFFFFFF;
    double Output() const { return count >= Count ? 0.0 : Read(phase) * gain; }
    void NextPass();
};

}  // namespace Dozud::Synth
