#include "synth/Sf2Zone.h"

#include <algorithm>

namespace Dozud::V3 {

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
        noteHi = g.amountHi;
    } else if (g.gen < GEN_COUNT) {
        gens[g.gen].value = g.amount;
        gens[g.gen].flag = true;
    }
}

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
    noteLo = std::max(noteLo, z.noteLo);
    noteHi = std::min(noteHi, z.noteHi);
    velocityLo = std::max(velocityLo, z.velocityLo);
    velocityHi = std::min(velocityHi, z.velocityHi);
    for (int i = 0; i < GEN_COUNT; ++i) {
        if (!z.gens[i].flag) continue;
        gens[i].value = static_cast<std::int16_t>(gens[i].value + z.gens[i].value);
        gens[i].flag = true;
    }
}

void Sf2Zone::Default() {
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
    if (g.flag) g.value = static_cast<std::int16_t>(std::clamp<int>(g.value, min, max));
}

void Sf2Zone::Clamp() {
    using G = GeneratorType;
    for (G t : {G::modLfoToPitch, G::vibLfoToPitch, G::modEnvToPitch, G::modLfoToFilterFc, G::modEnvToFilterFc}) {
        Clamp(t, -12000, 12000);
    }
    Clamp(G::initialFilterFc, 1500, 13500);
    Clamp(G::initialFilterQ, 0, 960);
    Clamp(G::modLfoToVolume, -960, 960);
    Clamp(G::chorusEffectsSend, 0, 1000);
    Clamp(G::reverbEffectsSend, 0, 1000);
    Clamp(G::pan, -500, 500);
    for (G t : {G::delayModLfo, G::delayVibLfo, G::delayModEnv, G::holdModEnv, G::delayVolEnv, G::holdVolEnv}) {
        Clamp(t, -12000, 5000);
    }
    Clamp(G::freqModLfo, -16000, 4500);
    Clamp(G::freqVibLfo, -16000, 4500);
    for (G t : {G::attackModEnv, G::decayModEnv, G::releaseModEnv, G::attackVolEnv, G::decayVolEnv, G::releaseVolEnv}) {
        Clamp(t, -12000, 8000);
    }
    Clamp(G::sustainModEnv, 0, 1000);
    for (G t : {G::keynumToModEnvHold, G::keynumToModEnvDecay, G::keynumToVolEnvHold, G::keynumToVolEnvDecay}) {
        Clamp(t, -1200, 1200);
    }
    Clamp(G::sustainVolEnv, 0, 1440);
    Clamp(G::initialAttenuation, 0, 1440);
    Clamp(G::keyRange, 0, 127);
    Clamp(G::velRange, 0, 127);
    Clamp(G::keynum, 0, 127);
    // A negative root key means "use the sample's own key"; clamping it to 0
    // would retune the zone to the lowest MIDI note.
    Gen& root = gens[static_cast<int>(G::overridingRootKey)];
    if (root.flag && root.value < 0) {
        root.value = -1;
    } else {
        Clamp(G::overridingRootKey, 0, 127);
    }
    Clamp(G::velocity, 1, 127);
    Clamp(G::exclusiveClass, 1, 127);
    Clamp(G::coarseTune, -120, 120);
    Clamp(G::fineTune, -99, 99);
    Clamp(G::scaleTuning, 0, 1200);
}

}  // namespace Dozud::V3
