#pragma once
// A DX7 32-voice bulk dump read into patch records. Every field is masked to
// its bit width and clamped to its range as it is read, so a damaged or
// foreign dump cannot make a table index out of range.

#include <array>
#include <cstdint>
#include <string>

#include "synth/legacy/midi/ByteStream.h"

namespace Dozud::File::Dx7 {

struct Operator {
    static const std::array<double, 100> OUTPUT_LEVEL_TABLE;

    Operator() = default;
    Operator(int idx, IO::ByteStream& stream);

    int idx = 0, pan = 0;
    bool enabled = true;
    std::array<int, 4> rates{}, levels{};
    int keyScaleBreakpoint = 0, keyScaleDepthL = 0, keyScaleDepthR = 0, keyScaleCurveL = 0, keyScaleCurveR = 0;
    int keyScaleRate = 0, detune = 0, lfoAmpModSens = 0, velocitySens = 0, volume = 0, oscMode = 0;
    int freqCoarse = 0, freqFine = 0;
    double freqRatio = 1, freqFixed = 0, outputLevel = 0, ampLeft = 0, ampRight = 0;
};

struct Patch {
    Patch() = default;
    explicit Patch(IO::ByteStream& stream);

    std::array<Operator, 6> operators;
    std::array<int, 4> pitchRates{}, pitchLevels{};
    int algorithm = 0, feedback = 0, lfoSpeed = 0, lfoDelay = 0, lfoPitchModDepth = 0, lfoAmpModDepth = 0;
    int lfoPitchModSens = 0, lfoWaveform = 0, lfoSync = 0, transpose = 0;
    std::string name;
    double feedbackRatio = 0;

    std::string ToString() const;
};

class SysexFile {
public:
    static constexpr int PatchCount = 32;
    // Throws std::out_of_range ("end of file") for a dump shorter than a bank.
    explicit SysexFile(IO::ByteStream& stream);

    std::uint8_t StatusByte = 0, Id = 0, SubStatus = 0, FormatNumber = 0;
    int ByteCount = 0;
    std::array<Patch, PatchCount> Patches;
    std::uint8_t Checksum = 0, EndFlag = 0;
};

}  // namespace Dozud::File::Dx7
