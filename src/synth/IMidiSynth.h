#pragma once
// What the sequencer drives: the SoundFont synthesizer and the simple
// oscillator synthesizer both implement it. Channels are not limited to 0-15:
// a synthesizer may keep extra channels that routes send tracks to.

#include <cstdint>
#include <span>

namespace Dozud::V3 {

class IMidiSynth {
public:
    virtual ~IMidiSynth() = default;

    virtual void NoteOff(int channel, std::uint8_t note, std::uint8_t velocity) = 0;
    // Velocity 0 reaches the synthesizer unchanged.
    virtual void NoteOn(int channel, std::uint8_t note, std::uint8_t velocity) = 0;
    virtual void Controller(int channel, std::uint8_t controller, std::uint8_t value) = 0;
    virtual void ProgramChange(int channel, std::uint8_t program) = 0;
    // The two seven-bit halves as stored in the file.
    virtual void PitchBend(int channel, std::uint8_t lsb, std::uint8_t msb) = 0;
    // Aftertouch of the whole channel and of one key; a synthesizer without
    // modulators ignores them.
    virtual void ChannelPressure(int /*channel*/, std::uint8_t /*value*/) {}
    virtual void PolyPressure(int /*channel*/, std::uint8_t /*note*/, std::uint8_t /*value*/) {}
    virtual void Reset() = 0;
    // Master volume in decibels.
    virtual void SetVolume(float volume) = 0;
    // Renders one buffer of interleaved stereo samples; runs on the audio thread.
    virtual void Process(std::span<float> buffer) = 0;
};

}  // namespace Dozud::V3
