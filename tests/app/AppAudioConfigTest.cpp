// The audio output as found at start and the application settings applied
// to it: the log lines, the scaling always from the start-up configuration,
// stereo, and settings no device can take.

#include "app/AppAudioConfig.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/LogCapture.h"

namespace {

using Lumavell::Engine::AudioConfiguration;
using Lumavell::Engine::SpeakerMode;
using Lumavell::Levels::AppAudioConfig;
using Lumavell::Storage::Protos::Json::V1::AppConfigProto;

// A device that grants what it is asked within its limits, as SDL's does,
// and remembers every request.
class RecordingOutput final : public Lumavell::Engine::AudioOutput {
public:
    void Open(const AudioConfiguration& requested) override {
        requests.push_back(requested);
        if (requested.sampleRate < 8000 || requested.bufferSize <= 0)
            throw std::runtime_error("the device refuses " + std::to_string(requested.sampleRate) + " Hz");
        granted = requested;
        granted.bufferSize = std::min(requested.bufferSize, 32768);
        open = true;
    }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    AudioConfiguration GetConfiguration() const override { return granted; }
    void SetCallback(Lumavell::Engine::AudioCallback) override {}
    double OutputLatencySeconds() const override { return 0; }

    std::vector<AudioConfiguration> requests;
    AudioConfiguration granted;
    bool open = false;
};

AppConfigProto Scales(int audioBufferUpscale, int sampleRateDownscale) {
    AppConfigProto config = AppConfigProto::CreateDefault();
    config.audioBufferUpscale = audioBufferUpscale;
    config.sampleRateDownscale = sampleRateDownscale;
    return config;
}

TEST(AppAudioConfig, TheDefaultsHalveTheRateOfTheStartUpConfigurationAndSayWhatTheyDid) {
    Lumavell::Testing::LogCapture log;
    RecordingOutput output;
    // The device as the engine found it: open, mono, 1,024 frames at 48 kHz.
    output.Open({48000, 1024, SpeakerMode::Mono});
    AppAudioConfig audio(&output);
    audio.InitAudioConfig();
    audio.ApplyAppAudioConfig(AppConfigProto::CreateDefault());
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Init 1024 48000", "Apply 0 1", "Get 1024 24000"}));
    EXPECT_EQ(output.granted, (AudioConfiguration{24000, 1024, SpeakerMode::Stereo}));

    // Applying again starts from the start-up configuration, not the current one.
    audio.ApplyAppAudioConfig(AppConfigProto::CreateDefault());
    EXPECT_EQ(output.granted, (AudioConfiguration{24000, 1024, SpeakerMode::Stereo}));
    // No scaling: the start-up configuration, but in stereo.
    audio.ApplyAppAudioConfig(Scales(0, 0));
    EXPECT_EQ(output.granted, (AudioConfiguration{48000, 1024, SpeakerMode::Stereo}));
}

TEST(AppAudioConfig, AClosedDeviceIsOpenedWithTheStartUpRequestFirst) {
    Lumavell::Testing::LogCapture log;
    RecordingOutput output;
    AppAudioConfig audio(&output);
    audio.InitAudioConfig();
    ASSERT_EQ(output.requests.size(), 1u);
    EXPECT_EQ(output.requests[0], AppAudioConfig::START_UP_REQUEST);
    EXPECT_EQ(audio.initialAudioConfig, AppAudioConfig::START_UP_REQUEST);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Init 512 48000"}));
}

TEST(AppAudioConfig, ShiftsWrapAtThirtyTwoAndNeverOverflow) {
    const AudioConfiguration initial{48000, 1024, SpeakerMode::Mono};
    struct Case {
        int up, down;
        int bufferSize, sampleRate;
    };
    const Case cases[] = {
        {0, 1, 1024, 24000},
        {2, 0, 4096, 48000},
        {4, 2, 16384, 12000},
        {32, 32, 1024, 48000},  // as a 32-bit shift: by 0
        {33, 34, 2048, 12000},
        {-1, -1, std::numeric_limits<int>::max(), 0},  // by 31
        {21, 16, std::numeric_limits<int>::max(), 0},
    };
    for (const Case& c : cases) {
        const AudioConfiguration scaled = AppAudioConfig::ScaledConfiguration(initial, c.up, c.down);
        EXPECT_EQ(scaled, (AudioConfiguration{c.sampleRate, c.bufferSize, SpeakerMode::Stereo}))
            << c.up << " " << c.down;
    }
}

TEST(AppAudioConfig, SettingsTheDeviceRefusesLeaveItClosedWithAWarning) {
    Lumavell::Testing::LogCapture log;
    RecordingOutput output;
    AppAudioConfig audio(&output);
    audio.InitAudioConfig();
    audio.ApplyAppAudioConfig(Scales(0, 31));  // 0 Hz
    EXPECT_FALSE(output.IsOpen());
    ASSERT_EQ(log.Lines(Systemf::LogLevel::Warning).size(), 1u);
    EXPECT_NE(log.Lines(Systemf::LogLevel::Warning)[0].find("No sound"), std::string::npos);
    EXPECT_TRUE(log.Lines(Systemf::LogLevel::Error).empty());
    // Usable settings bring the sound back.
    audio.ApplyAppAudioConfig(Scales(0, 1));
    EXPECT_TRUE(output.IsOpen());
    EXPECT_EQ(output.granted.sampleRate, 24000);
}

TEST(AppAudioConfig, WithoutAnOutputNothingHappens) {
    Lumavell::Testing::LogCapture log;
    AppAudioConfig audio(nullptr);
    audio.InitAudioConfig();
    audio.ApplyAppAudioConfig(AppConfigProto::CreateDefault());
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
