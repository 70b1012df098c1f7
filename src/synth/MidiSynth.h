#pragma once
// The simple synthesizer: every note is a sine tone under one fixed
// four-segment envelope, on 16 channels with volume, pan, expression and pitch
// bend. It plays a MIDI file without a SoundFont. Program changes are ignored,
// channel 9 (drums) is silent and voices are never stolen.
//
// Threads: the MIDI operations run on the main thread and only queue a
// command (SynthCommandQueue, as the SoundFont synthesizer does); Process
// (audio thread) applies the queued commands before it renders, so voices and lists belong to the audio thread alone.
// Warnings the audio thread raises wait in a ring until the main thread logs them.

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "synth/IMidiSynth.h"
#include "synth/MidiGainTable.h"
#include "synth/SpscRing.h"
#include "synth/SynthCommandQueue.h"

namespace Dozud::V3 {

class MidiSynth : public IMidiSynth {
public:
    static constexpr int CHANNEL_COUNT = 16;
    static constexpr int DRUM_CHANNEL = 9;
    static constexpr std::size_t COMMAND_CAPACITY = 8192;

    // The gain, pan and pitch laws of the SoundFont synthesizer.
    using Table = MidiGainTable;

    struct EnvelopeConfig {
        std::array<std::uint8_t, 4> levels{120, 60, 100, 0};
        std::array<float, 4> durations{0.01f, 0.1f, 0.5f, 0.01f};
        std::array<float, 4> gains{};
        std::array<float, 4> gainsPerSecond{};

        void Reset(const Table& table);
    };

    struct Envelope {
        const EnvelopeConfig* config = nullptr;
        bool isOff = false;
        bool isFinished = false;
        std::uint8_t stage = 0;  // 0-3, 4 once finished
        float time = 0;
        float duration = 0;
        float gainsPerSecond = 0;
        float gain = 0;

        void On();
        void Off();
        void AdvanceTime(float delta);
    };

    struct Voice {
        std::uint8_t note = 0;
        std::uint8_t velocity = 0;
        int channel = 0;
        float freq = 0;
        float gainLeft = 0;
        float gainRight = 0;
        double time = 0;       // seconds since the note-on
        double phase = 0;      // cycles, kept in [0, 1)
        double phaseStep = 0;  // cycles per output frame
        Envelope envelope;
        int next = -1;
    };

    // Why a queued operation could not take effect; logged on the main thread.
    struct Warning {
        enum class Kind : std::uint8_t { NoFreeVoice };
        Kind kind = Kind::NoFreeVoice;
        int active = 0;
        int free = 0;
    };

    MidiSynth(const Table& table, float sampleRate, int voiceCount);
    MidiSynth(float sampleRate, int voiceCount);

    // IMidiSynth, main thread. Channels outside 0-15 are ignored.
    void NoteOff(int channel, std::uint8_t note, std::uint8_t velocity) override;
    void NoteOn(int channel, std::uint8_t note, std::uint8_t velocity) override;
    void Controller(int channel, std::uint8_t controller, std::uint8_t value) override;
    void ProgramChange(int channel, std::uint8_t program) override;
    void PitchBend(int channel, std::uint8_t lsb, std::uint8_t msb) override;
    void Reset() override;
    void SetVolume(float volume) override;

    // Audio thread: applies queued commands, writes the voices' sum into the
    // buffer (replacing its content), then frees finished voices.
    void Process(std::span<float> buffer) override;

    // Main thread: writes what the audio thread could not do to the log. The
    // MIDI operations call it too, so warnings surface with the next message.
    void DrainWarnings();

    // Active voices as of the end of the last Process; any thread.
    int ActiveVoiceCount() const noexcept { return publishedActive_.load(std::memory_order_relaxed); }

    // Length of the list starting at slot i (firstActiveVoice or firstFreeVoice);
    // reads audio-thread state, so only while no buffer is rendering.
    int CountVoices(int i) const;
    int FirstActiveVoice() const noexcept { return firstActiveVoice_; }
    int FirstFreeVoice() const noexcept { return firstFreeVoice_; }
    const Voice& VoiceAt(int i) const { return voices_.at(static_cast<std::size_t>(i)); }
    float SampleRate() const noexcept { return sampleRate_; }

private:
    struct Command {
        enum class Kind : std::uint8_t { NoteOn, NoteOff, Controller, PitchBend, Reset, SetVolume };
        Kind kind = Kind::Reset;
        std::uint8_t channel = 0;
        std::uint8_t a = 0;
        std::uint8_t b = 0;
        float value = 0;
    };

    void Push(const Command& command);
    void Apply(const Command& command) noexcept;

    // The audio-thread side of the operations.
    void DoReset() noexcept;
    void DoNoteOn(int channel, std::uint8_t note, std::uint8_t velocity) noexcept;
    void DoNoteOff(int channel, std::uint8_t note) noexcept;
    void DoController(int channel, std::uint8_t controller, std::uint8_t value) noexcept;
    void DoPitchBend(int channel, std::uint8_t msb) noexcept;
    void Panic() noexcept;

    void UpdateVoiceGain(int i) noexcept;
    void UpdateChannelGain(int channel) noexcept;
    void UpdateVoicePitch(int i) noexcept;
    void UpdateChannelPitch(int channel) noexcept;

    Table table_;
    float sampleRate_;
    double sampleRateRecip_;
    std::array<std::uint8_t, CHANNEL_COUNT> channelPans_{};
    std::array<std::uint8_t, CHANNEL_COUNT> channelVolumes_{};
    std::array<std::uint8_t, CHANNEL_COUNT> channelExpressions_{};
    std::array<std::uint16_t, CHANNEL_COUNT> channelPitchBends_{};
    float masterGain_ = 1;
    int voiceCount_;
    std::vector<Voice> voices_;
    int firstFreeVoice_ = -1;
    int firstActiveVoice_ = -1;
    EnvelopeConfig envelopeConfig_;

    SynthCommandQueue<Command> commands_{COMMAND_CAPACITY};
    SpscRing<Warning> warnings_{64};
    std::atomic<int> publishedActive_{0};
    std::atomic<int> lostWarnings_{0};
};

}  // namespace Dozud::V3
