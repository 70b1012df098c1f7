#pragma once
// The audio output as the game found it at start, and the application
// settings applied to it: the sample rate divided and the buffer lengthened
// by powers of two, always from the start-up configuration, so applying the
// same settings twice gives the same output.
//
//   AppAudioConfig audio(&output);
//   audio.InitAudioConfig();                  // logs "Init 512 48000"
//   audio.ApplyAppAudioConfig(appConfig);     // "Apply 0 1", then "Get 512 24000"
//
// Without an output (a headless run) both do nothing.

#include <string>

#include "engine/AudioOutput.h"
#include "storage/AppConfigProto.h"

namespace Lumavell::Levels {

class AppAudioConfig {
public:
    // What the game opens the device with when it starts, unless it is open
    // already: the usual device rate, and a buffer short enough for play.
    static constexpr Engine::AudioConfiguration START_UP_REQUEST{48000, 512, Engine::SpeakerMode::Stereo};

    // The output must outlive this object.
    explicit AppAudioConfig(Engine::AudioOutput* output) : output_(output) {}

    // Keeps the output's configuration as found (opening it first if it is
    // closed) and logs "Init <buffer size> <sample rate>". A device that
    // cannot be opened is logged as a warning; the request then stands in.
    void InitAudioConfig();
    // Logs "Apply <audioBufferUpscale> <sampleRateDownscale>", resets the
    // output to ScaledConfiguration and logs "Get <buffer size> <sample rate>"
    // as granted. A device that refuses is logged as a warning and stays
    // closed (the game plays silently); its reason is returned (empty when
    // the device granted something).
    std::string ApplyAppAudioConfig(const Storage::Protos::Json::V1::AppConfigProto& config);

    // Stereo; buffer = initial << (audioBufferUpscale mod 32), rate = initial
    // >> (sampleRateDownscale mod 32), both kept within the 32-bit range.
    static Engine::AudioConfiguration ScaledConfiguration(const Engine::AudioConfiguration& initial,
                                                          int audioBufferUpscale, int sampleRateDownscale);

    Engine::AudioOutput* output() const { return output_; }

    Engine::AudioConfiguration initialAudioConfig;

private:
    Engine::AudioOutput* output_;
};

}  // namespace Lumavell::Levels
