#include "Sf2TrafficSupport.h"

namespace Sf2Test {

int SendTraffic(Dozud::V3::Sf2Synth& synth, std::mt19937& random, int operations) {
    std::uniform_int_distribution<int> kind(0, 99);
    std::uniform_int_distribution<int> channel(0, 17);  // 16 and 17: extra synthesizer channels
    std::uniform_int_distribution<int> byte(0, 127);
    std::uniform_int_distribution<int> note(30, 90);
    int noteOns = 0;
    for (int i = 0; i < operations; ++i) {
        const int k = kind(random);
        const int c = channel(random);
        if (k < 40) {
            synth.NoteOn(c, static_cast<std::uint8_t>(note(random)), static_cast<std::uint8_t>(1 + byte(random) % 127));
            ++noteOns;
        } else if (k < 75) {
            synth.NoteOff(c, static_cast<std::uint8_t>(note(random)), 0);
        } else if (k < 85) {
            static const std::uint8_t controllers[] = {7, 10, 11, 64, 1};
            synth.Controller(c, controllers[byte(random) % 5], static_cast<std::uint8_t>(byte(random)));
        } else if (k < 92) {
            synth.PitchBend(c, 0, static_cast<std::uint8_t>(byte(random)));
        } else if (k < 96) {
            synth.ProgramChange(c, static_cast<std::uint8_t>(byte(random)));
        } else if (k < 99) {
            synth.Panic();
        } else {
            synth.SetVolume(-8.0f + static_cast<float>(byte(random) % 6));
        }
    }
    return noteOns;
}

}  // namespace Sf2Test
