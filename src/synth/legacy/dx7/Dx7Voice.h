#pragma once
// The six-operator FM voice and its 32 routings. Operators with higher
// indices render first in each sample, so a modulator with a lower index
// (algorithms 3 and 5) feeds the previous sample's value; the buffer protocol
// renders sample by sample too, so both protocols give the same sound.

#include <array>
#include <string>
#include <vector>

#include "synth/legacy/dx7/Dx7Components.h"
#include "synth/legacy/voice/MidiVoice.h"

namespace Dozud::Synth::Dx7 {

struct Dx7Algorithm {
    // outputMix: carrier digits; matrix: six comma-separated lists of the
    // operators modulating each operator (its own index means feedback).
    Dx7Algorithm(const std::string& outputMix, const std::string& matrix);

    std::vector<int> OutputMix;
    std::vector<int> Feedbacks;
    std::array<std::vector<int>, 6> ModulationMatrix;
};

class Dx7Voice : public MidiVoice {
public:
    static const std::array<Dx7Algorithm, 32> Algorithms;
    static constexpr double PER_VOICE_LEVEL = 0.125;

    // Six operators with their own envelopes sharing one LFO.
    Dx7Voice();

    std::array<std::shared_ptr<Dx7Operator>, 6> Operators;
    double FeedbackRatio = 0;
    int Algorithm = 0;  // index into Algorithms, clamped when used
    double RenderCacheRight = 0;

    void Init(double sampleRate) override;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    void NoteOff(std::uint8_t note, std::uint8_t velocity) override;
    bool IsFinished() override;
    double Render(bool flag) override;
    double RenderRight(bool flag) override;
    void Process(std::span<float> buffer) override;

private:
    const Dx7Algorithm& Current() const;
    void RenderBoth(bool flag);
    bool renderedFlag_ = false;
    bool renderedOnce_ = false;
    double left_ = 0;
};

}  // namespace Dozud::Synth::Dx7
