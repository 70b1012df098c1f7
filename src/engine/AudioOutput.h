#pragma once
// The audio output: calls back on the audio thread for every buffer with
// interleaved stereo floats, zeroed first so synthesizers can add into it.
//
//   SdlAudioOutput out([&](std::span<float> buf) { synth.Process(buf); });
//   out.Open({.sampleRate = 44100, .bufferSize = 512});
//   AudioConfiguration granted = out.GetConfiguration();
//
// PulledAudioOutput has the same interface for tests: nothing plays until the
// test pulls frames.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace Lumavell::Engine {

enum class SpeakerMode { Mono, Stereo };

struct AudioConfiguration {
    int sampleRate = 48000;
    // Frames per callback.
    int bufferSize = 1024;
    SpeakerMode speakerMode = SpeakerMode::Stereo;
    friend bool operator==(const AudioConfiguration&, const AudioConfiguration&) = default;
};

std::string_view SpeakerModeName(SpeakerMode mode);

// Runs on the audio thread: must not allocate, lock for long or throw.
using AudioCallback = std::function<void(std::span<float> interleavedStereo)>;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Opens (or reopens) the device. Throws std::runtime_error with the
    // device's reason when no device can be opened.
    virtual void Open(const AudioConfiguration& requested) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // What the device really granted (the requested values before Open).
    virtual AudioConfiguration GetConfiguration() const = 0;
    // Closes and opens again with another configuration, as a settings page
    // does; the callback stays.
    void Reset(const AudioConfiguration& requested) {
        Close();
        Open(requested);
    }
    // Swaps the callback; returns once the audio thread no longer runs the old one.
    virtual void SetCallback(AudioCallback callback) = 0;
    // Seconds from rendering a sample to the device playing it; 0 when closed.
    virtual double OutputLatencySeconds() const = 0;
};

class SdlAudioOutput final : public AudioOutput {
public:
    explicit SdlAudioOutput(AudioCallback callback = {});
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    void Open(const AudioConfiguration& requested) override;
    void Close() override;
    bool IsOpen() const override { return device_ != 0; }
    AudioConfiguration GetConfiguration() const override { return granted_; }
    void SetCallback(AudioCallback callback) override;
    // SDL reports no latency of its own: the device plays one buffer while the
    // next is rendered, so a sample leaves about two buffers after it is made.
    double OutputLatencySeconds() const override;

    // The SDL driver in use ("pulseaudio", "alsa", "dummy", "disk", ...).
    std::string_view DriverName() const;

private:
    static void Trampoline(void* self, std::uint8_t* stream, int length);
    void Fill(std::uint8_t* stream, int length);

    AudioCallback callback_;
    std::uint32_t device_ = 0;
    AudioConfiguration granted_;
    int deviceChannels_ = 2;
    // Stereo scratch for a mono device, sized on Open so the callback never allocates.
    std::vector<float> scratch_;
};

class PulledAudioOutput final : public AudioOutput {
public:
    explicit PulledAudioOutput(AudioCallback callback = {});

    void Open(const AudioConfiguration& requested) override;
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    AudioConfiguration GetConfiguration() const override { return config_; }
    void SetCallback(AudioCallback callback) override { callback_ = std::move(callback); }
    // Nothing plays, so nothing is late unless a test says so.
    double OutputLatencySeconds() const override { return open_ ? outputLatencySeconds : 0; }
    double outputLatencySeconds = 0;

    // Runs the callback for whole buffers until at least `frames` frames are
    // rendered; returns the interleaved stereo samples.
    std::span<const float> Pull(int frames);

private:
    AudioCallback callback_;
    AudioConfiguration config_;
    bool open_ = false;
    std::vector<float> rendered_;
};

}  // namespace Lumavell::Engine
