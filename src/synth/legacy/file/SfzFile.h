#pragma once
// The legacy SFZ reader: opcode text turned into region records, each field
// with a flag that tells whether its opcode appeared.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Dozud::File::Sfz {

enum class SfzLoopMode { no_loop = 0, one_shot = 1, loop_continuous = 2, loop_sustain = 3 };
enum class SfzFilterType { lpf_1p = 0, hpf_1p = 1, lpf_2p = 2, hpf_2p = 3, bpf_2p = 4, brf_2p = 5 };

// Every supported opcode: type, field name, default.
// clang-format off
#define LUMAVELL_SFZ_FIELDS(X) \
    X(std::string, sample, "") \
    X(std::uint8_t, lochan, 1) \
    X(std::uint8_t, hichan, 16) \
    X(std::uint8_t, lokey, 0) \
    X(std::uint8_t, hikey, 127) \
    X(std::uint8_t, lovel, 0) \
    X(std::uint8_t, hivel, 127) \
    X(float, delay, 0) \
    X(int, offset, 0) \
    X(int, end, 0) \
    X(int, count, 0) \
    X(SfzLoopMode, loopMode, SfzLoopMode::no_loop) \
    X(int, loopStart, 0) \
    X(int, loopEnd, 0) \
    X(\
            std::int16_t, transpose, 0) \
    X(std::int16_t, tune, 0) \
    X(std::int16_t, pitchKeycenter, 60) \
    X(std::int16_t, pitchKeytrack, 100) \
    X(std::int16_t, pitchVeltrack, 0) \
    X(float, pitchegDelay, 0) \
    X(\
                float, pitchegStart, 0) \
    X(float, pitchegAttack, 0) \
    X(float, pitchegHold, 0) \
    X(float, pitchegDecay, 0) \
    X(float, pitchegSustain, 100) \
    X(float, pitchegRelease, 0) \
    X(std::int16_t, pitchegDepth, 0) \
    X(float, pitchlfoDelay, 0) \
    X(float, pitchlfoFade, 0) \
    X(float, pitchlfoFrequency, 0) \
    X(std::int16_t, pitchlfoDepth, 0) \
    X(SfzFilterType, filType, SfzFilterType::lpf_2p) \
    X(float, cutOff, 0) \
    X(float, resonance, 0) \
    X(std::int16_t, filKeytrack, 0) \
    X(std::int16_t, filKeycenter, 60) \
    X(std::int16_t, filVeltrack, 0) \
    X(\
                                    float, filegDelay, 0) \
    X(float, filegStart, 0) \
    X(float, filegAttack, 0) \
    X(float, filegHold, 0) \
    X(float, filegDecay, 0) \
    X(float, filegSustain, 100) \
    X(\
                                        float, filegRelease, 0) \
    X(std::int16_t, filegDepth, 0) \
    X(float, fillfoDelay, 0) \
    X(float, fillfoFade, 0) \
    X(float, fillfoFrequency, 0) \
    X(float, fillfoDepth, 0) \
    X(float, volume, 0) \
    X(float, pan, 0) \
    X(float, ampKeytrack, 0) \
    X(std::uint8_t, ampKeycenter, 60) \
    X(float, ampVeltrack, 100) \
    X(float, ampegDelay, 0) \
    X(float, ampegStart, 0) \
    X(float, ampegAttack, 0) \
    X(float, ampegHold, 0) \
    X(float, ampegDecay, 0) \
    X(float, ampegSustain, 100) \
    X(float, ampegRelease, 0) \
    X(float, amplfoDelay, 0) \
    X(float, amplfoFade, 0) \
    X(float, amplfoFrequency, 0) \
    X(float, amplfoDepth, 0)
// clang-format on

struct SfzRegion {
#define LUMAVELL_SFZ_FIELD(type, name, init) \
    type name = init;                        \
    bool name##Set = false;
    LUMAVELL_SFZ_FIELDS(LUMAVELL_SFZ_FIELD)
#undef LUMAVELL_SFZ_FIELD

    // One "opcode=value" line. An unknown opcode or a value its field cannot
    // hold is logged as a warning and skipped, so one bad line does not lose
    // the instrument.
    void SetParam(std::string_view line);
    bool Validate();
    std::string ToString() const;
};

class SfzFile {
public:
    explicit SfzFile(std::string_view text);
    std::vector<SfzRegion> Regions;
    std::string ToString() const { return "[SfzFile: Regions.Length=" + std::to_string(Regions.size()) + "]"; }

    // The text as lines of one header or one opcode with its value each.
    static std::vector<std::string> Lines(std::string_view text);
};

}  // namespace Dozud::File::Sfz
