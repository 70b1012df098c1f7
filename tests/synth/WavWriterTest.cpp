/*
 * Writes float samples through WavWriter into a temporary folder and checks the raw bytes, with
 * header fields read at fixed offsets through U32, so a changed chunk layout fails here. A writer
 * is constructed, given samples by Write and completed by Finish. The target must not exist before
 * the first Finish, and a writer destroyed without Finish must leave nothing behind.
 */
#include "synth/WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ReadFile.h"
#include "support/TempFolder.h"

using Dozud::V3::WavWriter;
using Lumavell::Testing::ReadFile;

namespace {

// Reads four bytes, lowest first. All four must lie inside the vector, so the tests assert the
// file size before calling it. The top byte is widened first because 128 or more shifted by 24
// would not fit an int.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace

TEST(WavWriterTest, WaveFilesHoldWhatWasWrittenAndAppearOnlyWhenFinished) {
    const Lumavell::Testing::TempFolder folder;
    const std::filesystem::path& dir = folder.path();
    const std::vector<float> samples = {0.5f, -0.5f, 2.0f, -2.0f, NAN, 1.0f};
    {
        WavWriter pcm(dir / "pcm.wav", 44100, WavWriter::Format::Pcm16);
        pcm.Write(samples);
        EXPECT_FALSE(std::filesystem::exists(dir / "pcm.wav"));  // only once finished
        pcm.Finish();
        WavWriter flt(dir / "float.wav", 48000, WavWriter::Format::Float32);
        flt.Write(samples);
        flt.Finish();
        WavWriter abandoned(dir / "abandoned.wav", 44100, WavWriter::Format::Pcm16);
        abandoned.Write(samples);
    }
    const auto pcm = ReadFile(dir / "pcm.wav");
    ASSERT_EQ(pcm.size(), 44u + 12u);
    EXPECT_EQ(std::memcmp(pcm.data(), "RIFF", 4), 0);
    EXPECT_EQ(U32(pcm, 4), pcm.size() - 8);
    EXPECT_EQ(U32(pcm, 24), 44100u);
    EXPECT_EQ(U32(pcm, 40), 12u);
    std::vector<std::int16_t> pcmSamples(6);
    std::memcpy(pcmSamples.data(), pcm.data() + 44, 12);
    // Scaled by 32767, 0.5 gives 16383.5 and rounds to 16384; 2.0 and -2.0 clip to full scale and
    // NaN becomes 0.
    EXPECT_EQ(pcmSamples, (std::vector<std::int16_t>{16384, -16384, 32767, -32767, 0, 32767}));

    const auto flt = ReadFile(dir / "float.wav");
    // The float header is 14 bytes longer than the PCM one, which moves the data size from offset
    // 40 to 54.
    ASSERT_EQ(flt.size(), 58u + 24u);
    EXPECT_EQ(flt[20], 3);  // IEEE float
    EXPECT_EQ(U32(flt, 24), 48000u);
    EXPECT_EQ(U32(flt, 54), 24u);
    float back[6];
    std::memcpy(back, flt.data() + 58, 24);
    EXPECT_EQ(back[2], 2.0f);
    EXPECT_TRUE(std::isnan(back[4]));

    // The abandoned render left nothing, not even its temporary file.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"float.wav", "pcm.wav"}));

    EXPECT_THROW(WavWriter(dir / "no" / "such" / "dir.wav", 44100, WavWriter::Format::Pcm16), std::runtime_error);
}

TEST(WavWriterTest, TwoRendersToOneFileLeaveTheLaterOneWhole) {
    const Lumavell::Testing::TempFolder folder;
    const std::filesystem::path out = folder.path() / "render.wav";
    const std::vector<float> longer(400, 0.25f), shorter(100, -0.25f);
    // Both writers are open on one path at once, so their unfinished data must be kept apart. Each
    // Finish replaces the whole file: 800 data bytes from the first, then 200 from the second with
    // no longer tail left over.
    WavWriter first(out, 44100, WavWriter::Format::Pcm16);
    WavWriter second(out, 22050, WavWriter::Format::Pcm16);
    first.Write(longer);
    second.Write(shorter);
    first.Finish();
    ASSERT_EQ(ReadFile(out).size(), 44u + 800u);
    second.Finish();
    const auto wav = ReadFile(out);
    ASSERT_EQ(wav.size(), 44u + 200u);
    EXPECT_EQ(U32(wav, 24), 22050u);
    EXPECT_EQ(U32(wav, 40), 200u);
}

TEST(WavWriterTest, ALongRenderInUnevenBuffersComesBackInOrder) {
    // Several hundred kilobytes, past any batching of the writes, in pieces
    // of odd sizes: every sample lands where it was written.
    const Lumavell::Testing::TempFolder folder;
    const std::filesystem::path out = folder.path() / "long.wav";
    WavWriter wav(out, 44100, WavWriter::Format::Pcm16);
    std::size_t written = 0;
    // Pieces run 1, 9, 65, 457, 3201, 1944 and so on, between 2 and 4094 frames after the first,
    // so the loop always moves forward.
    for (std::size_t piece = 1; written < 300000; piece = piece * 7 % 4093 + 2) {
        std::vector<float> samples(2 * piece);
        for (std::size_t i = 0; i < samples.size(); ++i) {
            // Values stay below 30000, so nothing clips and scaling by 32767 gives the same
            // integer back.
            samples[i] = static_cast<float>((written + i) % 30000) / 32767.0f;
        }
        wav.Write(samples);
        written += samples.size();
    }
    wav.Finish();
    EXPECT_EQ(wav.FramesWritten(), written / 2);
    const auto bytes = ReadFile(out);
    ASSERT_EQ(bytes.size(), 44u + 2 * written);
    EXPECT_EQ(U32(bytes, 40), 2 * written);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < written; ++i) {
        std::int16_t v;
        std::memcpy(&v, bytes.data() + 44 + 2 * i, 2);
        wrong += v != static_cast<std::int16_t>(i % 30000);
    }
    EXPECT_EQ(wrong, 0u);
}
