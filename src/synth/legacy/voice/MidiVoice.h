#pragma once
// One sounding note: a mono component, or a left and a right one, with the
// pan gains the mixer sets at the note-on.

#include <string>

#include "synth/legacy/midi/MidiEvents.h"
#include "synth/legacy/voice/MidiComponent.h"

namespace Dozud::Synth {

class MidiVoice : public MidiComponent {
public:
    MidiVoice() = default;
    explicit MidiVoice(ComponentPtr component) : Component(component), RightComponent(component) {}
    MidiVoice(ComponentPtr component, ComponentPtr rightComponent)
        : IsStereo(true), Component(std::move(component)), RightComponent(std::move(rightComponent)) {}

    double Pan = 0;
    double LeftGain = 0.5;
    double RightGain = 0.5;
    bool IsStereo = false;
    ComponentPtr Component;
    ComponentPtr RightComponent;
    bool Active = false;
    bool Finished = true;  // until the first note
    bool Sustained = false;
    MidiEvent Event;

    void Init(double sampleRate) override;
    void NoteOn(std::uint8_t note, std::uint8_t velocity) override;
    void NoteOff(std::uint8_t note, std::uint8_t velocity) override;
    bool IsFinished() override;
    double Render(bool flag) override;
    virtual double RenderRight(bool flag);
    // Adds the voice into an interleaved stereo buffer of BufferSize frames.
    void Process(std::span<float> buffer) override;

    std::string ToString() const;

protected:
    double leftCache_ = 0;
};

}  // namespace Dozud::Synth
