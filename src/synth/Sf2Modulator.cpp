/*
 * Turns stored modulator records into amounts added to a voice's generators. At note-on a list
 * starts from SetDefaults, takes zone records through Override, which drops those Usable rejects,
 * and gets the preset level through Add. Its Evaluate then sums everything at the current
 * controller state and copies out the modulators that can still move. Sf2LiveModulators::Values
 * recomputes those copies later, through the same Sf2Modulation::Evaluate, so both give equal
 * results for equal controller states.
 */
#include "synth/Sf2Modulator.h"

#include <algorithm>
#include <cmath>

#include "synth/Sf2Zone.h"

namespace Dozud::V3 {

namespace {

// Source word fields.
constexpr std::uint16_t CC_FLAG = 0x80;
constexpr std::uint16_t INDEX_MASK = 0x7F;
constexpr std::uint16_t DIRECTION_BIT = 0x100;
constexpr std::uint16_t POLARITY_BIT = 0x200;
// The curve number is what remains above bit 9. For example 0x0502 splits into index 2 (velocity),
// direction bit set, polarity bit clear and curve 1 (concave).
constexpr int CURVE_SHIFT = 10;

enum Index : std::uint16_t {
    NoController = 0,
    NoteOnVelocity = 2,
    NoteOnKeyNumber = 3,
    PolyPressure = 10,
    ChannelPressure = 13,
    PitchWheel = 14,
    PitchWheelSensitivity = 16,
};

constexpr std::uint16_t LINK_DEST = 0x8000;
constexpr std::uint16_t TRANSFORM_LINEAR = 0;
constexpr std::uint16_t TRANSFORM_ABSOLUTE = 2;

// Velocity to cut-off has a velocity switch for its amount source: it
// darkens only notes struck at 64 or more, as other SoundFont synthesizers
// have it and banks are voiced for (without it a soft closed hi-hat, a
// metronome's count-in, loses 6 dB of its brightness).
constexpr std::array<Sf2Modulator, 4> DEFAULTS{{
    {0x0502, static_cast<std::uint16_t>(GeneratorType::initialAttenuation), 960, 0, 0},
    {0x0102, static_cast<std::uint16_t>(GeneratorType::initialFilterFc), -2400, 0x0C02, 0},
    {0x000D, static_cast<std::uint16_t>(GeneratorType::vibLfoToPitch), 50, 0, 0},
    {0x0081, static_cast<std::uint16_t>(GeneratorType::vibLfoToPitch), 50, 0, 0},
}};

bool UsableSource(std::uint16_t word) {
    // Six bits remain after the shift, but Curve knows only 0 to 3 and would treat a higher number
    // as linear.
    if (word >> CURVE_SHIFT > 3) return false;
    const std::uint16_t index = word & INDEX_MASK;
    if (word & CC_FLAG) {
        // Bank select, data entry, the LSBs, parameter numbers and the
        // channel mode messages are not continuous controllers.
        return !(index == 0 || index == 6 || (index >= 32 && index <= 63) || (index >= 98 && index <= 101) ||
                 index >= 120);
    }
    switch (index) {
        case NoController:
        case NoteOnVelocity:
        case NoteOnKeyNumber:
        case PolyPressure:
        case ChannelPressure:
        case PitchWheel:
        case PitchWheelSensitivity: return true;
        default: return false;
    }
}

// The format's default modulators that this synthesizer applies through the
// channel's gain, pan and pitch (Sf2Synth): volume and expression to
// attenuation, pan to pan, the wheel to pitch. A bank storing one again
// (many do, with the default's amount) would otherwise count it twice.
constexpr std::array<Sf2Modulator, 4> CHANNEL_DEFAULTS{{
    {0x0587, static_cast<std::uint16_t>(GeneratorType::initialAttenuation), 960, 0, 0},
    {0x058B, static_cast<std::uint16_t>(GeneratorType::initialAttenuation), 960, 0, 0},
    {0x028A, static_cast<std::uint16_t>(GeneratorType::pan), 1000, 0, 0},
    {0x020E, static_cast<std::uint16_t>(GeneratorType::end), 12700, 0x0010, 0},
}};

// Override narrows dest to one byte and Sf2ModulatorList::Evaluate indexes deltas with it, so
// numbers outside the generators have to be stopped here.
bool UsableDestination(std::uint16_t dest) {
    using G = GeneratorType;
    if (dest >= static_cast<std::uint16_t>(G::end)) return false;
    switch (static_cast<G>(dest)) {
        // There are no effects for the sends to reach.
        case G::chorusEffectsSend:
        case G::reverbEffectsSend:
        case G::unused1:
        case G::unused2:
        case G::unused3:
        case G::unused4:
        case G::instrument:
        case G::reserved1:
        case G::keyRange:
        case G::velRange:
        case G::keynum:
        case G::velocity:
        case G::reserved2:
        case G::sampleId:
        case G::sampleModes:
        case G::reserved3:
        case G::exclusiveClass:
        case G::overridingRootKey: return false;
        default: return true;
    }
}

// The controller's value, 0 to 1.
float Normalised(std::uint16_t word, const Sf2ControllerState& s, std::uint8_t note, std::uint8_t velocity) {
    const std::uint16_t index = word & INDEX_MASK;
    if (word & CC_FLAG) return static_cast<float>(s.cc[index]) / 127.0f;
    switch (index) {
        case NoteOnVelocity: return static_cast<float>(velocity & 0x7F) / 127.0f;
        case NoteOnKeyNumber: return static_cast<float>(note & 0x7F) / 127.0f;
        case PolyPressure: return static_cast<float>(s.polyPressure[note & 0x7F]) / 127.0f;
        case ChannelPressure: return static_cast<float>(s.channelPressure) / 127.0f;
        // The centre 8192 gives 0.50003 rather than exactly one half, so a centred wheel falls in
        // the upper half of the bipolar curves.
        case PitchWheel: return static_cast<float>(std::min<std::uint16_t>(s.pitchWheel, 16383)) / 16383.0f;
        case PitchWheelSensitivity:
            return static_cast<float>(std::min<std::uint8_t>(s.pitchWheelSensitivity, 127)) / 127.0f;
        default: return 1.0f;
    }
}

// The format's curves over 0-1: concave and convex span 96 dB of level.
float Curve(unsigned curve, float x) {
    switch (curve) {
        case 1:  // concave
            // At 1 the logarithm below would be taken of zero.
            if (x >= 1.0f) return 1.0f;
            // The curve climbs steeply at its end: 126/127 gives about 0.877, 127/127 gives 1.
            // Above about 0.996 the formula passes 1, hence the cap.
            return std::min(1.0f, static_cast<float>(-(40.0 / 96.0) * std::log10(1.0 - static_cast<double>(x))));
        case 2:  // convex
            if (x <= 0.0f) return 0.0f;
            // Below about 0.004 the formula turns negative, hence the floor; 1/127 still gives
            // about 0.12.
            return std::max(0.0f, static_cast<float>(1.0 + (40.0 / 96.0) * std::log10(static_cast<double>(x))));
        case 3: return x >= 0.5f ? 1.0f : 0.0f;  // switch
        default: return x;
    }
}

}  // namespace

void Sf2ControllerState::Reset() {
    cc.fill(0);
    cc[7] = 100;
    cc[10] = 64;
    cc[11] = 127;
    polyPressure.fill(0);
    channelPressure = 0;
    pitchWheel = 8192;
    pitchWheelSensitivity = 1;
}

namespace Sf2Modulation {

std::span<const Sf2Modulator> Defaults() { return DEFAULTS; }

bool Usable(const Sf2Modulator& m) {
    if (m.dest & LINK_DEST) return false;
    for (const Sf2Modulator& d : CHANNEL_DEFAULTS) {
        if (d.SameAs(m)) return false;
    }
    if (m.trans != TRANSFORM_LINEAR && m.trans != TRANSFORM_ABSOLUTE) return false;
    return UsableSource(m.src) && UsableSource(m.amtSrc) && UsableDestination(m.dest);
}

// Key and velocity are fixed at note-on, so they are not live; a flagged CC is, whatever its
// number.
bool IsLive(std::uint16_t source) {
    const std::uint16_t index = source & INDEX_MASK;
    if (source & CC_FLAG) return true;
    return index == PolyPressure || index == ChannelPressure || index == PitchWheel || index == PitchWheelSensitivity;
}

float SourceValue(std::uint16_t source, const Sf2ControllerState& state, std::uint8_t note, std::uint8_t velocity) {
    // Returns before the direction bit is read, which would otherwise turn the constant 1 into 0.
    if (!(source & CC_FLAG) && (source & INDEX_MASK) == NoController) return 1.0f;
    float x = Normalised(source, state, note, velocity);
    // The direction is applied before the curve. Velocity 64 through 0x0502 becomes 1 - 0.504 =
    // 0.496, which the concave curve maps to 0.124, so the default amount of 960 yields about 119;
    // velocity 127 yields 0.
    if (source & DIRECTION_BIT) x = 1.0f - x;
    const unsigned curve = source >> CURVE_SHIFT;
    if (!(source & POLARITY_BIT)) return Curve(curve, x);
    // Bipolar: each half of the range on the curve, away from the centre.
    if (curve == 0) return 2.0f * x - 1.0f;
    // The switch needs its own case: on the halved range below it would flip only at 0.75 and
    // 0.25, with 0 between them.
    if (curve == 3) return x >= 0.5f ? 1.0f : -1.0f;
    // On the concave curve, 0.75 gives Curve(0.5), about 0.125, and 0.25 gives the same with a
    // minus sign.
    return x >= 0.5f ? Curve(curve, 2.0f * x - 1.0f) : -Curve(curve, 1.0f - 2.0f * x);
}

float Evaluate(const Sf2ActiveModulator& m, const Sf2ControllerState& state, std::uint8_t note, std::uint8_t velocity) {
    // For the default cut-off modulator, velocity 64 gives -2400 x 0.496 x 1, about -1191; at 63
    // the amount source switches to 0 and so does the product.
    const float value = m.amount * SourceValue(m.src, state, note, velocity) *
                        SourceValue(m.amtSrc, state, note, velocity);
    // The absolute value covers the whole product, so a negative amount comes out positive too.
    return m.absolute ? std::fabs(value) : value;
}

}  // namespace Sf2Modulation

void Sf2LiveModulators::Values(const Sf2ControllerState& state, std::uint8_t note, std::uint8_t velocity,
                               std::array<float, MAX_DESTINATIONS>& out) const {
    // Starting from base each time keeps repeated controller changes from piling up. The voice
    // must have filled base first, since note-on evaluation leaves it at 0.
    out = base;
    for (int i = 0; i < count; ++i) out[mods[i].slot] += Sf2Modulation::Evaluate(mods[i], state, note, velocity);
}

void Sf2ModulatorList::SetDefaults() {
    count_ = 0;
    Override(Sf2Modulation::Defaults());
}

// Only the first `end` entries are searched, which lets Add ignore what it has appended itself.
// Amounts take no part in the match.
int Sf2ModulatorList::Find(const Sf2ActiveModulator& m, std::size_t end) const {
    for (std::size_t i = 0; i < end; ++i) {
        const Sf2ActiveModulator& o = items_[i];
        if (o.src == m.src && o.dest == m.dest && o.amtSrc == m.amtSrc && o.absolute == m.absolute) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A later call wins over an earlier one, so the global zone has to be passed before the local
// zone.
void Sf2ModulatorList::Override(std::span<const Sf2Modulator> zone) {
    for (std::size_t k = 0; k < zone.size(); ++k) {
        const Sf2Modulator& m = zone[k];
        if (!Sf2Modulation::Usable(m)) continue;
        bool repeated = false;
        // Looks back in the zone itself, not in the list: a match in the list may come from an
        // earlier level, and that one must be replaced.
        for (std::size_t j = 0; j < k && !repeated; ++j) repeated = zone[j].SameAs(m);
        if (repeated) continue;
        Sf2ActiveModulator a;
        a.src = m.src;
        a.amtSrc = m.amtSrc;
        a.dest = static_cast<std::uint8_t>(m.dest);
        a.absolute = m.trans == TRANSFORM_ABSOLUTE;
        a.amount = m.amount;
        const int at = Find(a, count_);
        if (at >= 0) {
            // The whole entry is replaced, so a zone can silence a default by storing it with
            // amount 0. This works even when the list is full.
            items_[static_cast<std::size_t>(at)] = a;
        } else if (count_ < CAPACITY) {
            items_[count_++] = a;
        }
    }
}

// Adding 100 to an instrument-level 960 gives 1060. A presetLevel begun with SetDefaults would
// bring the defaults in a second time.
void Sf2ModulatorList::Add(const Sf2ModulatorList& presetLevel) {
    const std::size_t instrumentCount = count_;
    for (const Sf2ActiveModulator& m : presetLevel.Items()) {
        const int at = Find(m, instrumentCount);
        if (at >= 0) {
            items_[static_cast<std::size_t>(at)].amount += m.amount;
        } else if (count_ < CAPACITY) {
            items_[count_++] = m;
        }
    }
}

void Sf2ModulatorList::Evaluate(const Sf2ControllerState& state, std::uint8_t note, std::uint8_t velocity,
                                std::array<float, 64>& deltas, Sf2LiveModulators& live) const {
    deltas.fill(0);
    live = Sf2LiveModulators{};
    for (const Sf2ActiveModulator& m : Items()) {
        const float value = Sf2Modulation::Evaluate(m, state, note, velocity);
        // Live modulators count here as well, so deltas holds the complete sum at note-on.
        deltas[m.dest] += value;
        // One moving source of the two is enough to make the product move.
        if (!Sf2Modulation::IsLive(m.src) && !Sf2Modulation::IsLive(m.amtSrc)) continue;
        int slot = -1;
        // Modulators with the same destination share a slot: the defaults for channel pressure and
        // mod wheel both reach vibLfoToPitch, giving two entries in mods and one in dests.
        for (int i = 0; i < live.destCount; ++i) {
            if (live.dests[i] == m.dest) slot = i;
        }
        if (slot < 0 && live.destCount < Sf2LiveModulators::MAX_DESTINATIONS) {
            slot = live.destCount++;
            live.dests[slot] = m.dest;
        }
        // Beyond the room a voice has, a modulator keeps its note-on value.
        if (slot < 0 || live.count >= Sf2LiveModulators::MAX_MODULATORS) continue;
        Sf2ActiveModulator& kept = live.mods[live.count++];
        kept = m;
        kept.slot = static_cast<std::uint8_t>(slot);
        // Records the part of deltas that came from kept modulators only, so it can be told apart
        // from the fixed part.
        live.applied[static_cast<std::size_t>(slot)] += value;
    }
}

}  // namespace Dozud::V3
