#pragma once
// Plays a legacy MidiFile in time: advanced by samples, ticks or seconds, it
// follows tempo changes and hands due events to its callbacks.

#include <memory>

#include "synth/legacy/midi/MidiFile.h"
#include "toolkit/Event.h"

namespace Dozud::Synth::Sequencer {

class MidiSequencer {
public:
    static constexpr double microsecondPerSecond = 1000000;

    MidiSequencer();

    const MidiFile* File() const { return file_; }
    // The file must outlive the sequencer or be replaced first.
    void SetFile(const MidiFile* file);
    void Init(double sampleRate);
    void Reset();

    int Tick() const { return static_cast<int>(tick_); }
    // Moves to tick t without dispatching what lies before it; the tempo in
    // force at t is restored, so a seek does not play on at the old speed.
    void SetTick(int t);
    double InternalTick() const { return tick_; }
    std::size_t MidiIndex() const { return midiIndex_; }
    std::size_t SysExIndex() const { return sysExIndex_; }
    std::size_t MetaIndex() const { return metaIndex_; }
    double TicksPerSample() const { return ticksPerSample_; }
    double TicksPerSecond() const { return ticksPerSecond_; }

    void AdvanceSamples(double samples) { AdvanceTicks(ticksPerSample_ * samples); }
    void AdvanceTicks(double ticks);
    void AdvanceSeconds(double seconds) { AdvanceTicks(ticksPerSecond_ * seconds); }
    bool IsFinished() const { return file_ == nullptr || tick_ > file_->Length; }

    void MetaEventHandler(const MetaEvent& metaEvent);

    Uif::Event<const MidiEvent&> OnProcessMidiEvent;
    Uif::Event<const MetaEvent&> OnProcessMetaEvent;
    Uif::Event<> OnEndOfFrameEvent;

private:
    void ApplyTempo(double microsecondsPerBeat);
    void Rewind();

    const MidiFile* file_ = nullptr;
    double samplesPerMicrosecond_ = 44100 / microsecondPerSecond;
    double ticksPerSample_ = 0;
    double ticksPerSecond_ = 0;
    double tick_ = 0;
    std::size_t midiIndex_ = 0, sysExIndex_ = 0, metaIndex_ = 0;
};

}  // namespace Dozud::Synth::Sequencer
