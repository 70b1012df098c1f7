/*
 * Builds a zone's generator values and its key and velocity ranges from a generator list, and
 * combines zones. Set overwrites, while Add sums values and narrows ranges. Each value carries a
 * flag that tells a given value from a default, and both combining and clamping look at it. Clamp
 * has to follow the last Add, since sums are stored without a range check.
 */
#include "synth/Sf2Zone.h"

#include <algorithm>

namespace Dozud::V3 {

// An end past the list is cut to its size, and a start at or beyond the end sets nothing. Where a
// generator repeats, the last one wins.
Sf2Zone::Sf2Zone(std::span<const Sf2Generator> generators, std::size_t start, std::size_t end) {
    end = std::min(end, generators.size());
    for (std::size_t i = start; i < end; ++i) Set(generators[i]);
}

void Sf2Zone::Set(const Sf2Generator& g) {
    if (g.gen == static_cast<int>(GeneratorType::velRange)) {
        velocityLo = g.amountLo;
        velocityHi = g.amountHi;
    } else if (g.gen == static_cast<int>(GeneratorType::keyRange)) {
        noteLo = g.amountLo;
        // Ranges live in their own fields, so their entries in gens stay unflagged here. Numbers
        // from GEN_COUNT up are ignored.
        noteHi = g.amountHi;
    } else if (g.gen < GEN_COUNT) {
        gens[g.gen].value = g.amount;
        gens[g.gen].flag = true;
    }
}

// Overlays z: its ranges replace these even if z was never given one, but only its flagged values
// are copied.
void Sf2Zone::Set(const Sf2Zone& z) {
    noteLo = z.noteLo;
    noteHi = z.noteHi;
    velocityLo = z.velocityLo;
    velocityHi = z.velocityHi;
    for (int i = 0; i < GEN_COUNT; ++i) {
        if (z.gens[i].flag) gens[i] = {true, z.gens[i].value};
    }
}

void Sf2Zone::Add(const Sf2Zone& z) {
    // The ranges intersect: 0 to 60 with 48 to 127 leaves 48 to 60. Disjoint ranges leave lo above
    // hi.
    noteLo = std::max(noteLo, z.noteLo);
    noteHi = std::min(noteHi, z.noteHi);
    velocityLo = std::max(velocityLo, z.velocityLo);
    velocityHi = std::min(velocityHi, z.velocityHi);
    for (int i = 0; i < GEN_COUNT; ++i) {
        if (!z.gens[i].flag) continue;
        // An unflagged default is a valid base: 13500 plus an offset of -1200 gives 12300, now
        // flagged and so subject to Clamp.
        gens[i].value = static_cast<std::int16_t>(gens[i].value + z.gens[i].value);
        gens[i].flag = true;
    }
}

void Sf2Zone::Default() {
    // Writes the value but not the flag, so Set(const Sf2Zone&) does not copy defaults and Clamp
    // leaves the -1 markers alone.
    auto set = [this](GeneratorType type, std::int16_t value) { gens[static_cast<int>(type)].value = value; };
    set(GeneratorType::initialFilterFc, 13500);
    for (GeneratorType t : {GeneratorType::delayModLfo, GeneratorType::delayVibLfo, GeneratorType::delayModEnv,
                            GeneratorType::attackModEnv, GeneratorType::holdModEnv, GeneratorType::decayModEnv,
                            GeneratorType::releaseModEnv, GeneratorType::delayVolEnv, GeneratorType::attackVolEnv,
                            GeneratorType::holdVolEnv, GeneratorType::decayVolEnv, GeneratorType::releaseVolEnv}) {
        set(t, -12000);
    }
    set(GeneratorType::keynum, -1);
    set(GeneratorType::velocity, -1);
    set(GeneratorType::overridingRootKey, -1);
    set(GeneratorType::scaleTuning, 100);
}

void Sf2Zone::Clamp(GeneratorType type, int min, int max) {
    Gen& g = gens[static_cast<int>(type)];
    // Without the flag test, a default keynum of -1 would become 0, a real key.
    if (g.flag) g.value = static_cast<std::int16_t>(std::clamp<int>(g.value, min, max));
}

bool Sf2Zone::Range(int gen, int& min, int& max) {
    using G = GeneratorType;
    // Returns true so that each case can fill both limits and report success in one statement.
    auto set = [&](int lo, int hi) {
        min = lo;
        max = hi;
        return true;
    };
    switch (static_cast<G>(gen)) {
        case G::modLfoToPitch:
        case G::vibLfoToPitch:
        case G::modEnvToPitch:
        case G::modLfoToFilterFc:
        case G::modEnvToFilterFc: return set(-12000, 12000);
        case G::initialFilterFc: return set(1500, 13500);
        case G::initialFilterQ: return set(0, 960);
        case G::modLfoToVolume: return set(-960, 960);
        case G::chorusEffectsSend:
        case G::reverbEffectsSend: return set(0, 1000);
        case G::pan: return set(-500, 500);
        case G::delayModLfo:
        case G::delayVibLfo:
        case G::delayModEnv:
        case G::holdModEnv:
        case G::delayVolEnv:
        case G::holdVolEnv: return set(-12000, 5000);
        case G::freqModLfo:
        case G::freqVibLfo: return set(-16000, 4500);
        case G::attackModEnv:
        case G::decayModEnv:
        case G::releaseModEnv:
        case G::attackVolEnv:
        case G::decayVolEnv:
        case G::releaseVolEnv: return set(-12000, 8000);
        case G::sustainModEnv: return set(0, 1000);
        case G::keynumToModEnvHold:
        case G::keynumToModEnvDecay:
        case G::keynumToVolEnvHold:
        case G::keynumToVolEnvDecay: return set(-1200, 1200);
        case G::sustainVolEnv:
        case G::initialAttenuation: return set(0, 1440);
        case G::keyRange:
        case G::velRange:
        case G::keynum:
        case G::overridingRootKey: return set(0, 127);
        case G::velocity:
        case G::exclusiveClass: return set(1, 127);
        case G::coarseTune: return set(-120, 120);
        case G::fineTune: return set(-99, 99);
        case G::scaleTuning: return set(0, 1200);
        // No limits for this generator: min and max stay untouched and the caller must not clamp.
        default: return false;
    }
}

void Sf2Zone::Clamp() {
    using G = GeneratorType;
    for (int gen = 0; gen < GEN_COUNT; ++gen) {
        int min = 0, max = 0;
        // Range would give the root key 0 to 127, losing its negative meaning, so it is handled
        // after the loop.
        if (gen == static_cast<int>(G::overridingRootKey) || !Range(gen, min, max)) continue;
        Clamp(static_cast<G>(gen), min, max);
    }
    // A negative root key means "use the sample's own key"; clamping it to 0
    // would retune the zone to the lowest MIDI note.
    Gen& root = gens[static_cast<int>(G::overridingRootKey)];
    if (root.flag && root.value < 0) {
        // Every negative becomes the same marker: -5 turns into -1, while 130 is clamped to 127
        // below.
        root.value = -1;
    } else {
        Clamp(G::overridingRootKey, 0, 127);
    }
}

}  // namespace Dozud::V3
