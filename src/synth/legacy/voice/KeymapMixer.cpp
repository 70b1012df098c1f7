/*
 * Hands a note to the source stored under its key: NoteOn selects the source through Note and sets
 * disabled, which the later calls test before they dereference Current().
 */
#include "synth/legacy/voice/KeymapMixer.h"

#include <algorithm>

namespace Dozud::Synth {

void KeymapMixer::Init(double sampleRate) {
    MidiComponent::Init(sampleRate);
    for (auto& s : Sources)
        if (s) s->Init(sampleRate);
}

void KeymapMixer::NoteOn(std::uint8_t note, std::uint8_t velocity) {
    MidiComponent::NoteOn(note, velocity);
    disabled = Current() == nullptr;
    if (!disabled) Current()->NoteOn(note, velocity);
}

void KeymapMixer::NoteOff(std::uint8_t note, std::uint8_t velocity) {
    IsOn = false;
    // A release of all voices arrives with note 0, so the stored Note is passed on instead of the
    // argument.
    if (!disabled) Current()->NoteOff(Note, velocity);
}

bool KeymapMixer::IsFinished() {
    if (disabled) return true;
    if (Current()->IsOn) return false;
    return Current()->IsFinished();
}

double KeymapMixer::RenderSample(bool flag) { return disabled ? 0.0 : Current()->Render(flag); }

void KeymapMixer::Process(std::span<float> buffer) {
    if (disabled) {
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        return;
    }
    Current()->Process(buffer);
}

}  // namespace Dozud::Synth
