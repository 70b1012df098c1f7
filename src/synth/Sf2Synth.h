#pragma once
// The SoundFont synthesizer: 64 channels of MIDI state, a fixed pool of
// voices in an index-linked free list and active list, the oldest voice stolen
// when the pool is full.
//
// Threads. The MIDI operations, SetVolume, Reset and Panic run on the main
// thread; Process runs on the audio thread. The main thread owns the channel
// state and does all per-note work (zone search, applied zones, Voice::On)
// and queues the results (SynthCommandQueue); the voice pool and its lists
// belong to the audio thread alone, which applies the queued commands at the
// start of every Process. So an operation takes effect
// before the next buffer is rendered, and the audio thread never allocates,
// locks, waits, formats text or throws. Its warnings wait in a ring that the
// main thread logs with DrainWarnings.

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "synth/IMidiSynth.h"
#include "synth/Sf2File.h"
#include "synth/Sf2Quality.h"
#include "synth/Sf2Table.h"
#include "synth/Sf2Voice.h"
#include "synth/Sf2VoiceGroup.h"
#include "synth/Sf2Warnings.h"
#include "synth/Sf2WideVoiceGroup.h"
#include "synth/SynthCommandQueue.h"

namespace Dozud::V3 {

struct Sf2SynthOptions {
    // Sizes of the rings between the threads. Operations beyond what they
    // hold between two buffers wait in order on the main thread (see
    // SynthCommandQueue). 2048 voice starts cover the densest frame of any
    // piece we play (the pool steals beyond its size anyway).
    std::size_t commands = 16384;
    std::size_t voiceStarts = 2048;
    std::size_t warnings = 256;
    // Render sounding voices four at a time (see Sf2VoiceGroup); off, every
    // voice renders alone, which tests compare against.
    bool groupVoices = true;
    // Grouped as designed, render sixteen at a time where the processor has
    // AVX-512 (see Sf2WideVoiceGroup); off, four at a time everywhere.
    bool wideGroups = true;
    // The sound model (see Sf2Quality); the cheap one is the game's default.
    Sf2Quality quality = Sf2Quality::AsDesigned;
};

class Sf2Synth final : public IMidiSynth {
public:
    static constexpr int CHANNEL_COUNT = 64;
    static constexpr int DRUM_CHANNEL = 9;
    static constexpr int MIN_VOICE_COUNT = 2;
    // Slots beside the pool where stolen voices fade out (Voice::Fade) while
    // their own slot already plays the new note. When all are busy a stolen
    // voice is cut.
    static constexpr int FADE_VOICE_COUNT = 16;

    using Table = Sf2Table;
    using Voice = Sf2Voice;
    using Envelope = Sf2Envelope;
    using Lfo = Sf2Lfo;
    using Filter = Sf2Filter;

    struct Channel {
        std::int32_t presetIndex = 0;  // index into the file's sorted presets; -1: none
        std::uint8_t bank = 0;
        std::uint8_t program = 0;
        std::uint8_t pan = 64;
        std::uint8_t volume = 100;
        std::uint8_t expression = 127;
        std::uint8_t pitchBend = 64;  // the last pitch-bend MSB
        bool ignoreProgramChange = false;
        // Every controller, the pressures and the whole pitch wheel, as the
        // standard model's modulators read them.
        Sf2ControllerState controls;
    };

    using Options = Sf2SynthOptions;

    // voiceCount below 2 is raised to 2: stealing needs two voices.
    Sf2Synth(std::shared_ptr<const Sf2File> file, float sampleRate, int voiceCount = 128, Options options = {});
    Sf2Synth(std::shared_ptr<const Sf2File> file, const Table& table, int voiceCount, Options options = {});
    Sf2Synth(const Sf2Synth&) = delete;
    Sf2Synth& operator=(const Sf2Synth&) = delete;

    // Main thread.
    void NoteOff(int channel, std::uint8_t note, std::uint8_t velocity) override;
    void NoteOn(int channel, std::uint8_t note, std::uint8_t velocity) override;
    void Controller(int channel, std::uint8_t controller, std::uint8_t value) override;
    void ProgramChange(int channel, std::uint8_t program) override;
    void PitchBend(int channel, std::uint8_t lsb, std::uint8_t msb) override;
    void ChannelPressure(int channel, std::uint8_t value) override;
    void PolyPressure(int channel, std::uint8_t note, std::uint8_t value) override;
    void Reset() override;
    void SetVolume(float volume) override;
    // Returns the voices whose volume envelope is done to the free list (at
    // the start of the next buffer); the screens call it once per frame. It
    // only raises a flag, so calls while the audio thread stalls cost no
    // room in the command ring.
    void Panic();
    // Logs the warnings the audio thread raised since the last call, and any
    // note starts dropped because the audio thread stalled; moves waiting
    // operations on. Once per frame.
    void DrainWarnings();
    // For a synthesizer no audio thread renders (a play without an audio
    // output): throws away what is queued, once per frame, instead of keeping
    // a backlog that only grows and drops notes with a warning each frame.
    void DiscardQueued() { queue_.DiscardAll(); }

    // Audio thread: applies the queued operations, then adds every active
    // voice into the buffer (interleaved stereo; the buffer is not cleared).
    void Process(std::span<float> buffer) noexcept override;

    // Main-thread state.
    const Sf2File& File() const { return *file_; }
    const Table& GetTable() const { return table_; }
    int VoiceCount() const { return voiceCount_; }
    Sf2Quality Quality() const { return quality_; }
    float MasterGain() const { return masterGain_; }
    const Channel& GetChannel(int channel) const { return channels_.at(static_cast<std::size_t>(channel)); }
    void SetChannelIgnoreProgramChange(int channel, bool ignore);
    // When true, ProgramChange does nothing (the file's program changes are
    // ignored while per-sequence instrument overrides are in force).
    bool ignoreProgramChange = false;

    // Snapshots the audio thread publishes after each buffer, for any thread:
    // voices in the active list (finished ones included), voices not yet
    // finished, and the most that were ever sounding at once.
    int ActiveVoiceCount() const { return activeCount_.load(std::memory_order_relaxed); }
    int SoundingVoiceCount() const { return soundingCount_.load(std::memory_order_relaxed); }
    int PeakVoiceCount() const { return peakCount_.load(std::memory_order_relaxed); }

    // Only while no Process runs (tests, diagnostics on the audio thread).
    int FirstActiveVoice() const { return firstActiveVoice_; }
    int FirstFreeVoice() const { return firstFreeVoice_; }
    int CountVoices(int first) const;
    const Voice& GetVoice(int i) const { return voices_.at(static_cast<std::size_t>(i)); }

private:
    struct Command {
        enum class Type : std::uint8_t { NoteOff, StartVoice, ChannelGain, ChannelPitch, ChannelControl, Reset };
        // ChannelControl: what moved; note holds the controller or key number.
        enum class Control : std::uint8_t { Cc, ChannelPressure, PolyPressure };
        Type type = Type::Reset;
        Control control = Control::Cc;
        std::uint8_t note = 0;
        std::uint16_t value = 0;  // ChannelControl, and ChannelPitch's 14-bit wheel
        std::int32_t channel = 0;
        float left = 0;  // ChannelGain: base gains before velocity; ChannelPitch: the factor
        float right = 0;
    };

    bool ValidChannel(int channel) const { return channel >= 0 && channel < CHANNEL_COUNT; }
    void ResetChannels();
    void ChannelBaseGains(const Channel& c, float& left, float& right) const;
    void Push(const Command& command);
    void PushChannelGain(int channel);
    void PushControl(int channel, Command::Control control, std::uint8_t index, std::uint8_t value);
    void FindLiveSources();
    void BuildModulation(const Sf2Preset& preset, const Sf2PresetZone& pz, const Sf2Instrument& instrument,
                         const Sf2InstrumentZone& iz, const Channel& c, std::uint8_t note, std::uint8_t velocity,
                         Sf2NoteModulation& out) const;

    void ApplyCommands();
    void ApplyControl(const Command& c);
    void UpdateChannelModulators(int channel);
    void ApplyStartVoice(const Voice& prepared);
    void ApplyReset();
    void ApplyReclaim();
    int TakeVoice();
    void EndExclusiveClass(const Voice& started);
    void ReclaimFaded();

    std::shared_ptr<const Sf2File> file_;
    Table table_;
    int voiceCount_;

    // Main thread.
    std::array<Channel, CHANNEL_COUNT> channels_{};
    float masterGain_ = 1;
    std::uint32_t nextNoteId_ = 0;
    // The controllers some modulator of the bank (or a default one) reads
    // while notes sound: only their changes reach the audio thread.
    std::bitset<128> liveCc_;
    bool livePressure_ = false;
    bool livePolyPressure_ = false;
    bool livePitchWheel_ = false;

    // Audio thread.
    std::vector<Voice> voices_;
    Sf2Quality quality_;
    bool groupVoices_;
    bool wideGroups_;
    int firstFreeVoice_ = -1;
    int firstActiveVoice_ = -1;
    Sf2LaneSums laneSums_;
    Sf2WideLaneSums wideSums_;
    // Frames rendered so far, modulo 2^32: the grid of the voices' control updates.
    std::uint32_t frameClock_ = 0;
    // Stolen voices fading out, in slots voiceCount_ and up.
    int firstFadingVoice_ = -1;
    int firstFreeFade_ = -1;
    // The audio thread's copy of each channel's controllers, for the live modulators.
    std::vector<Sf2ControllerState> liveControls_;

    // Between the threads.
    SynthCommandQueue<Command, Voice> queue_;
    Sf2WarningRing warnings_;
    std::atomic<bool> reclaimRequested_{false};
    std::atomic<int> activeCount_{0};
    std::atomic<int> soundingCount_{0};
    std::atomic<int> peakCount_{0};
};

}  // namespace Dozud::V3
