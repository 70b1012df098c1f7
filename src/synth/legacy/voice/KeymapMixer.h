#pragma once
// A component that plays a different source for each key; keys without a
// source are silent and finished at once.

#include <array>

#include "synth/legacy/voice/MidiComponent.h"

namespace Dozud::Synth {

class KeymapMixer : public MidiComponent {
public:
    std::array<ComponentPtr, 128> Sources;
    bool disabled = true;

    void Init(double sampleRate) override;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    void NoteOff(std::uint8_t note, std::uint8_t velocity) override;
    bool IsFinished() override;
    void Process(std::span<float> buffer) override;

protected:
    double RenderSample(bool flag) override;

private:
    MidiComponent* Current() const { return Sources[Note & 127].get(); }
};

}  // namespace Dozud::Synth
