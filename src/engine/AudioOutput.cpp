/*
 * Delivers audio by handing a callback interleaved stereo floats, either from SDL's audio thread
 * or on request in memory. With SDL, Open starts the device, which then calls Trampoline and
 * through it Fill for each buffer. The callback is shared between threads, so SetCallback swaps it
 * under the device lock. The pulled variant runs the callback inside Pull, on the caller's thread,
 * and needs Open first.
 */
#include "engine/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "toolkit/Log.h"

namespace Lumavell::Engine {

std::string_view SpeakerModeName(SpeakerMode mode) { return mode == SpeakerMode::Mono ? "Mono" : "Stereo"; }

SdlAudioOutput::SdlAudioOutput(AudioCallback callback) : callback_(std::move(callback)) {}

SdlAudioOutput::~SdlAudioOutput() { Close(); }

void SdlAudioOutput::Open(const AudioConfiguration& requested) {
    // Reopening drops the old device first, so if a later step throws, the output is left closed.
    Close();
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw std::runtime_error(std::string("Cannot start audio: ") + SDL_GetError());
    if (requested.sampleRate <= 0 || requested.bufferSize <= 0)
        throw std::runtime_error("Cannot open audio: sample rate " + std::to_string(requested.sampleRate) +
                                 " and buffer size " + std::to_string(requested.bufferSize) + " must be positive");
    SDL_AudioSpec want{};
    want.freq = requested.sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = requested.speakerMode == SpeakerMode::Mono ? 1 : 2;
    // SDL holds the buffer size in 16 bits, so the clamp must come before the cast: a request for
    // 100000 frames becomes 32768 instead of wrapping.
    want.samples = static_cast<Uint16>(std::clamp(requested.bufferSize, 16, 32768));
    want.callback = &SdlAudioOutput::Trampoline;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The format and channel count stay ours (SDL converts); rate and buffer
    // size may change, and GetConfiguration reports what was granted.
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                               SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0) throw std::runtime_error(std::string("Cannot open audio device: ") + SDL_GetError());
    device_ = id;
    deviceChannels_ = have.channels;
    granted_ = {have.freq, have.samples, have.channels == 1 ? SpeakerMode::Mono : SpeakerMode::Stereo};
    // Room for four granted buffers of stereo: 512 frames give 4096 floats.
    scratch_.assign(static_cast<std::size_t>(have.samples) * 2 * 4, 0.0f);
    Systemf::Log::Info("Audio output: " + std::to_string(have.freq) + " Hz, " + std::to_string(have.samples) +
                       " frames, " + std::string(SpeakerModeName(granted_.speakerMode)) + ", driver " +
                       std::string(DriverName()));
    // SDL opens devices paused. Unpausing comes last because Fill reads deviceChannels_ and
    // scratch_ on the audio thread as soon as playback starts.
    SDL_PauseAudioDevice(device_, 0);
}

double SdlAudioOutput::OutputLatencySeconds() const {
    if (device_ == 0 || granted_.sampleRate <= 0) return 0;
    // Two buffers of 512 frames at 44100 Hz give about 0.023 seconds.
    return 2.0 * granted_.bufferSize / granted_.sampleRate;
}

void SdlAudioOutput::Close() {
    if (device_ != 0) {
        // SDL waits for a running callback to finish here, so afterwards the audio thread no
        // longer touches this object.
        SDL_CloseAudioDevice(device_);
        device_ = 0;
    }
}

void SdlAudioOutput::SetCallback(AudioCallback callback) {
    // The device lock is held only while the audio thread runs one buffer.
    if (device_ != 0) SDL_LockAudioDevice(device_);
    callback_.swap(callback);
    if (device_ != 0) SDL_UnlockAudioDevice(device_);
    // The old callback (and whatever it captured) dies here, on the main thread.
}

std::string_view SdlAudioOutput::DriverName() const {
    const char* name = SDL_GetCurrentAudioDriver();
    return name ? name : "none";
}

void SdlAudioOutput::Trampoline(void* self, std::uint8_t* stream, int length) {
    static_cast<SdlAudioOutput*>(self)->Fill(stream, length);
}

void SdlAudioOutput::Fill(std::uint8_t* stream, int length) {
    auto* out = reinterpret_cast<float*>(stream);
    std::size_t samples = static_cast<std::size_t>(length) / sizeof(float);
    std::fill(out, out + samples, 0.0f);
    // Without a callback the zeroed buffer plays as silence.
    if (!callback_) return;
    if (deviceChannels_ == 2) {
        callback_(std::span<float>(out, samples));
        return;
    }
    // Mono device: render stereo into the scratch buffer and fold it down.
    std::size_t frames = std::min(samples, scratch_.size() / 2);
    std::span<float> stereo(scratch_.data(), frames * 2);
    std::fill(stereo.begin(), stereo.end(), 0.0f);
    callback_(stereo);
    // Averaging, not summing, keeps the result in range: 1.0 and 0.5 give 0.75.
    for (std::size_t i = 0; i < frames; ++i) out[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
}

PulledAudioOutput::PulledAudioOutput(AudioCallback callback) : callback_(std::move(callback)) {}

void PulledAudioOutput::Open(const AudioConfiguration& requested) {
    if (requested.sampleRate <= 0 || requested.bufferSize <= 0)
        throw std::runtime_error("Cannot open audio: sample rate and buffer size must be positive");
    config_ = requested;
    // Pull renders stereo whatever was asked for, so the reported mode says so.
    config_.speakerMode = SpeakerMode::Stereo;
    open_ = true;
}

std::span<const float> PulledAudioOutput::Pull(int frames) {
    rendered_.clear();
    if (!open_ || frames <= 0) return rendered_;
    std::size_t buffer = static_cast<std::size_t>(config_.bufferSize) * 2;
    // Only whole buffers are rendered: with 1024 frames per buffer, asking for 1500 runs the
    // callback twice and returns 2048 frames. The returned span points into rendered_, so it holds
    // only until the next Pull.
    while (rendered_.size() < static_cast<std::size_t>(frames) * 2) {
        std::size_t at = rendered_.size();
        rendered_.resize(at + buffer, 0.0f);
        if (callback_) callback_(std::span<float>(rendered_.data() + at, buffer));
    }
    return rendered_;
}

}  // namespace Lumavell::Engine
