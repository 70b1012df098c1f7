#pragma once
// SoundFont 2.04 modulators: a source (a controller of the note or the
// channel, mapped through a curve), an amount source that scales it, and a
// destination generator whose value the product is added to.
//
// Which modulators a voice hears is decided once, at note-on, on the main
// thread (Sf2ModulatorList): the default modulators, replaced by identical
// ones of the instrument (its local zone before its global zone), then the
// preset's added on top. Their sum at the note-on's controller values goes
// into the voice's generator values; those whose sources move while the note
// sounds (controllers, pressure, pitch wheel) travel with the voice
// (Sf2LiveModulators), so that the audio thread can re-evaluate them when a
// controller changes, without allocating.

#include <array>
#include <cstdint>
#include <span>

namespace Dozud::V3 {

// One modulator record as pmod and imod store it (10 bytes).
struct Sf2Modulator {
    std::uint16_t src = 0;
    std::uint16_t dest = 0;
    std::int16_t amount = 0;
    std::uint16_t amtSrc = 0;
    std::uint16_t trans = 0;

    // Two modulators are identical, and the later replaces the earlier, when
    // all but their amounts agree.
    bool SameAs(const Sf2Modulator& o) const {
        return src == o.src && dest == o.dest && amtSrc == o.amtSrc && trans == o.trans;
    }
};

// What a channel's modulators can read besides the note's key and velocity.
struct Sf2ControllerState {
    std::array<std::uint8_t, 128> cc{};
    std::array<std::uint8_t, 128> polyPressure{};  // by key
    std::uint8_t channelPressure = 0;
    std::uint16_t pitchWheel = 8192;  // 14 bits, 8192 the centre
    // In semitones; this synthesizer bends by one semitone at most.
    std::uint8_t pitchWheelSensitivity = 1;

    Sf2ControllerState() { Reset(); }
    // Volume 100, pan 64, expression 127, everything else 0 and the wheel centred.
    void Reset();
};

// A modulator as one voice hears it: the amounts of identical preset and
// instrument modulators summed.
struct Sf2ActiveModulator {
    std::uint16_t src = 0;
    std::uint16_t amtSrc = 0;
    std::uint8_t dest = 0;
    bool absolute = false;
    std::uint8_t slot = 0;  // Sf2LiveModulators: index of dest in its dests
    float amount = 0;
};

namespace Sf2Modulation {

// The modulators every voice of the standard model has unless the bank
// replaces them: velocity to attenuation and to the filter's cut-off, and
// channel pressure and the mod wheel (CC1) to vibrato depth. The format's
// defaults for volume, expression, pan and the pitch wheel are the
// channel's gain, pan and pitch (Sf2Synth); those for the reverb and chorus
// sends have nothing to act on here.
std::span<const Sf2Modulator> Defaults();

// A modulator this synthesizer can apply: known source and amount-source
// controllers (a CC flagged one must not be a bank select, data entry, LSB,
// parameter number or channel mode message), a known transform, not linked,
// and a destination that is a generator a voice reads (not a range, index,
// sample mode or effects send). Others are ignored, as the format asks.
// So is a stored copy of a default that the channel's gain, pan and pitch
// already apply (volume, expression, pan, pitch wheel), whatever its amount.
bool Usable(const Sf2Modulator& m);
// The source word reads a controller that can change while a note sounds.
bool IsLive(std::uint16_t source);

// The source word's value: the controller normalised to 0-1, its direction,
// polarity (bipolar: -1 to 1) and curve applied. No controller gives 1.
float SourceValue(std::uint16_t source, const Sf2ControllerState& state, std::uint8_t note, std::uint8_t velocity);
// amount x source x amount source, then the transform.
float Evaluate(const Sf2ActiveModulator& m, const Sf2ControllerState& state, std::uint8_t note, std::uint8_t velocity);

}  // namespace Sf2Modulation

// The modulators that move while a note sounds, with what the voice's
// modulated generators were without them, so that the audio thread can add
// them up again at any controller change.
struct Sf2LiveModulators {
    static constexpr int MAX_MODULATORS = 12;
    static constexpr int MAX_DESTINATIONS = 8;

    std::uint8_t count = 0;
    std::uint8_t destCount = 0;
    std::array<Sf2ActiveModulator, MAX_MODULATORS> mods{};
    std::array<std::uint8_t, MAX_DESTINATIONS> dests{};
    // Each destination's value without its live modulators, in the units
    // the voice reads it (Sf2Voice::ModulatedValue), and with them as the
    // voice last applied it.
    std::array<float, MAX_DESTINATIONS> base{};
    std::array<float, MAX_DESTINATIONS> applied{};

    bool Has(std::uint8_t dest) const {
        for (int i = 0; i < destCount; ++i) {
            if (dests[i] == dest) return true;
        }
        return false;
    }
    // The values of every destination at this controller state.
    void Values(const Sf2ControllerState& state, std::uint8_t note, std::uint8_t velocity,
                std::array<float, MAX_DESTINATIONS>& out) const;
};

// The modulators of one note's voice, built on the main thread at note-on.
class Sf2ModulatorList {
public:
    // Enough for the defaults and every modulator of the four zones of any
    // bank we know; beyond it a zone's further modulators are dropped.
    static constexpr int CAPACITY = 64;

    // Starts from the default modulators.
    void SetDefaults();
    // One level's zone list: a usable modulator identical to one already
    // in the list replaces it, others are appended. Within one zone the
    // first of two identical modulators counts and the second is ignored.
    void Override(std::span<const Sf2Modulator> zone);
    // The preset level: an identical modulator's amount adds to the
    // instrument level's, others are appended.
    void Add(const Sf2ModulatorList& presetLevel);

    std::span<const Sf2ActiveModulator> Items() const { return {items_.data(), count_}; }

    // Sums every modulator at this state into deltas (by generator number)
    // and puts the live ones into live, with their destinations and in
    // `applied` their part of each destination's sum; `base` is left for
    // the voice to fill.
    void Evaluate(const Sf2ControllerState& state, std::uint8_t note, std::uint8_t velocity,
                  std::array<float, 64>& deltas, Sf2LiveModulators& live) const;

private:
    int Find(const Sf2ActiveModulator& m, std::size_t end) const;

    std::array<Sf2ActiveModulator, CAPACITY> items_{};
    std::size_t count_ = 0;
};

}  // namespace Dozud::V3
