/*
 * Remembers the configuration the audio device came up with and later resets the device to a
 * scaled form of it. InitAudioConfig has to run before ApplyAppAudioConfig, because the scaling
 * starts from the configuration it stores. A standard exception from opening or resetting the
 * device becomes a logged warning and does not reach the caller.
 */
#include "app/AppAudioConfig.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <string>

#include "toolkit/Log.h"

namespace Lumavell::Levels {

void AppAudioConfig::InitAudioConfig() {
    if (output_ == nullptr) return;
    // Set before the attempt to open, so a failed device still leaves usable numbers to scale
    // from. An open output replaces it below.
    initialAudioConfig = START_UP_REQUEST;
    if (!output_->IsOpen()) {
        try {
            output_->Open(START_UP_REQUEST);
        } catch (const std::exception& e) {
            Systemf::Log::Warning(std::string("No sound: ") + e.what());
        }
    }
    if (output_->IsOpen()) initialAudioConfig = output_->GetConfiguration();
    Systemf::Log::Info("Init " + std::to_string(initialAudioConfig.bufferSize) + " " +
                       std::to_string(initialAudioConfig.sampleRate));
}

Engine::AudioConfiguration AppAudioConfig::ScaledConfiguration(const Engine::AudioConfiguration& initial,
                                                               int audioBufferUpscale, int sampleRateDownscale) {
    // A shift by 32 or more would be undefined; the amounts wrap as a 32-bit shift's do.
    const unsigned up = static_cast<unsigned>(audioBufferUpscale) & 31u;
    // Masking keeps the low five bits: 33 acts as 1, and -1 as 31.
    const unsigned down = static_cast<unsigned>(sampleRateDownscale) & 31u;
    // Widened before shifting so the result can pass the int range and be clamped: 512 shifted by
    // 2 is 2048, while 512 shifted by 24 is 8589934592 and becomes 2147483647.
    const std::int64_t buffer = static_cast<std::int64_t>(initial.bufferSize) << up;
    Engine::AudioConfiguration scaled;
    scaled.speakerMode = Engine::SpeakerMode::Stereo;
    scaled.bufferSize = static_cast<int>(
        std::clamp<std::int64_t>(buffer, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    // Each step halves the rate, dropping fractions: 48000 shifted by 1 is 24000, and shifted by
    // 16 it is 0.
    scaled.sampleRate = initial.sampleRate >> down;
    return scaled;
}

std::string AppAudioConfig::ApplyAppAudioConfig(const Storage::Protos::Json::V1::AppConfigProto& config) {
    if (output_ == nullptr) return {};
    Systemf::Log::Info("Apply " + std::to_string(config.audioBufferUpscale) + " " +
                       std::to_string(config.sampleRateDownscale));
    try {
        output_->Reset(ScaledConfiguration(initialAudioConfig, config.audioBufferUpscale, config.sampleRateDownscale));
    } catch (const std::exception& e) {
        Systemf::Log::Warning(std::string("No sound: ") + e.what());
        // Returns before the configuration is read back, so no "Get" line follows a refused reset.
        return e.what();
    }
    const Engine::AudioConfiguration granted = output_->GetConfiguration();
    Systemf::Log::Info("Get " + std::to_string(granted.bufferSize) + " " + std::to_string(granted.sampleRate));
    return {};
}

}  // namespace Lumavell::Levels
