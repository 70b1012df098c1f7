/*
 * Decodes a bank of 32 DX7 patches from a byte stream, strictly in the order of the dump.
 * SysexFile reads the header, then has each Patch read its six operators and its global settings,
 * 128 bytes in all, so one field read too many or too few shifts everything after it. Packed bytes
 * are split by bit fields, and frequencies, levels and pan gains are derived on the spot.
 */
#include "synth/legacy/dx7/SysexFile.h"

#include <algorithm>
#include <cmath>

namespace Dozud::File::Dx7 {

namespace {
constexpr double kPi = 3.14159265358979323846;

int Byte(IO::ByteStream& s) { return s.ReadByteOrThrow(); }
// A 0..99 parameter; a byte beyond it is taken as 99.
int Param99(IO::ByteStream& s) { return std::min(Byte(s) & 0x7F, 99); }
}  // namespace

const std::array<double, 100> Operator::OUTPUT_LEVEL_TABLE = [] {
    // Known entries; the rest follow the curve between them in the logarithm.
    const std::pair<int, double> known[] = {{1, 0.000337}, {2, 0.000476},  {50, 0.188025},
                                            {70, 1.06363}, {90, 6.016799}, {99, 13.12273}};
    // Entry 0 stays 0, as silence has no logarithm to interpolate. Level 60 lies halfway between
    // 50 and 70 and becomes sqrt(0.188025 * 1.06363), about 0.447.
    std::array<double, 100> t{};
    for (int i = 1; i < 100; ++i) {
        for (std::size_t k = 0; k + 1 < std::size(known); ++k) {
            auto [x0, y0] = known[k];
            auto [x1, y1] = known[k + 1];
            if (i >= x0 && i <= x1) {
                double u = static_cast<double>(i - x0) / (x1 - x0);
                t[static_cast<std::size_t>(i)] = std::exp(std::log(y0) + u * (std::log(y1) - std::log(y0)));
                break;
            }
        }
    }
    return t;
}();

// The pan cycles through 0, 25 and -25 for operators 0, 1 and 2, and again for 3 to 5.
Operator::Operator(int idx_, IO::ByteStream& s) : idx(idx_), pan(((idx_ + 1) % 3) * 25 - 25) {
    for (auto& r : rates) r = Param99(s);
    for (auto& l : levels) l = Param99(s);
    keyScaleBreakpoint = Param99(s);
    keyScaleDepthL = Param99(s);
    keyScaleDepthR = Param99(s);
    int b = Byte(s);
    keyScaleCurveL = b & 3;
    keyScaleCurveR = (b >> 2) & 3;
    b = Byte(s);
    keyScaleRate = b & 7;
    detune = std::min((b >> 3) & 15, 14);
    b = Byte(s);
    lfoAmpModSens = b & 3;
    velocitySens = (b >> 2) & 7;
    volume = Param99(s);
    b = Byte(s);
    oscMode = b & 1;
    freqCoarse = (b >> 1) & 31;
    freqFine = Param99(s);
    // Both pitch forms are computed whatever oscMode says. Coarse 2 with fine 99 gives a fixed 100
    // * 9.772 = 977.2; coarse 1 with fine 50 gives a ratio of 1.5, and coarse 0 counts as 0.5.
    freqFixed = std::pow(10.0, freqCoarse % 4) * (freqFine / 99.0 * 8.772 + 1);
    freqRatio = (freqCoarse == 0 ? 0.5 : freqCoarse) * (freqFine / 100.0 + 1);
    outputLevel = OUTPUT_LEVEL_TABLE[static_cast<std::size_t>(volume)] * 1.27;
    // Equal-power panning: the squares of the two gains add up to 1. Pan 25 gives about 0.38 left
    // and 0.92 right.
    ampLeft = std::cos((pan + 50) * kPi / 200);
    ampRight = std::sin((pan + 50) * kPi / 200);
}

Patch::Patch(IO::ByteStream& s) {
    // The dump stores the operator with index 5 first, so the loop must run downwards.
    for (int i = 5; i >= 0; --i) operators[static_cast<std::size_t>(i)] = Operator(i, s);
    for (auto& r : pitchRates) r = Param99(s);
    for (auto& l : pitchLevels) l = Param99(s);
    algorithm = Byte(s) & 31;
    feedback = Byte(s) & 7;
    lfoSpeed = Param99(s);
    lfoDelay = Param99(s);
    lfoPitchModDepth = Param99(s);
    lfoAmpModDepth = Param99(s);
    int b = Byte(s);
    lfoPitchModSens = (b >> 4) & 7;
    lfoWaveform = std::min((b >> 1) & 7, 5);
    lfoSync = b & 1;
    transpose = std::min(Byte(s) & 0x7F, 48);
    std::string raw;
    for (int i = 0; i < 10; ++i) {
        char c = static_cast<char>(Byte(s) & 0x7F);
        raw += (c >= 32 && c < 127) ? c : ' ';
    }
    std::size_t first = raw.find_first_not_of(' '), last = raw.find_last_not_of(' ');
    name = first == std::string::npos ? "" : raw.substr(first, last - first + 1);
    // Each feedback step doubles the ratio: 5 gives 0.25 and 7 gives 1.
    feedbackRatio = std::pow(2.0, feedback - 7);
}

std::string Patch::ToString() const {
    return "[Dx7Patch: algorithm=" + std::to_string(algorithm) + ", transpose=" + std::to_string(transpose) +
           ", name=" + name + "]";
}

SysexFile::SysexFile(IO::ByteStream& s) {
    StatusByte = s.ReadByteOrThrow();
    Id = s.ReadByteOrThrow();
    SubStatus = s.ReadByteOrThrow();
    FormatNumber = s.ReadByteOrThrow();
    int hi = s.ReadByteOrThrow(), lo = s.ReadByteOrThrow();
    // The count comes as two 7-bit halves, so 32 and 0 make 4096, the size of 32 patches of 128
    // bytes. It is stored only; the loop below reads 32 patches regardless.
    ByteCount = hi * 128 + lo;
    for (auto& p : Patches) p = Patch(s);
    Checksum = s.ReadByteOrThrow();
    EndFlag = s.ReadByteOrThrow();
}

}  // namespace Dozud::File::Dx7
