#include "synth/Sf2Voice.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Dozud::V3 {

namespace {

using G = GeneratorType;

constexpr std::int32_t COUNT_REBASE = 1 << 29;  // a multiple of every update period

// A step that is not a finite number in [0, MAX_STEP] would carry the play
// position somewhere no wrap or end test brings it back from.
double SafeStep(float step) {
    if (!(step >= 0)) return 0;
    return step < Sf2Voice::MAX_STEP ? step : Sf2Voice::MAX_STEP;
}

}  // namespace

void Sf2Voice::Init(std::int32_t slot, std::span<const float> samples, const Sf2Table& lookup) {
    id = slot;
    data = samples;
    table = &lookup;
    volEnv.name = "vol";
    modEnv.name = "mod";
    vibLfo.name = "vib";
    modLfo.name = "mod";
}

namespace {

// The default modulators at a velocity, with no controller moved: what a
// standard voice hears when the caller gives no modulation.
Sf2NoteModulation DefaultModulation(std::uint8_t note, std::uint8_t velocity) {
    Sf2ModulatorList list;
    list.SetDefaults();
    Sf2NoteModulation m;
    list.Evaluate(Sf2ControllerState{}, note, velocity, m.deltas, m.live);
    m.live = Sf2LiveModulators{};
    return m;
}

}  // namespace

void Sf2Voice::On(const Sf2File::SampleHeader& header, const Sf2Zone& zone, const Sf2NoteModulation* modulation) {
    const bool standard = quality == Sf2Quality::Standard;
    Sf2NoteModulation defaults;
    if (standard && !modulation) {
        defaults = DefaultModulation(note, velocity);
        modulation = &defaults;
    }
    if (!standard) modulation = nullptr;
    // A generator's value with its modulators, limited to its range as the
    // zone's own values are; rounded, as the voice reads generators in whole units.
    auto g = [&zone, modulation](G type) -> std::int64_t {
        const int gen = static_cast<int>(type);
        if (!modulation || modulation->deltas[static_cast<std::size_t>(gen)] == 0) return zone.Value(type);
        double value = zone.Value(type) + static_cast<double>(modulation->deltas[static_cast<std::size_t>(gen)]);
        int min = 0, max = 0;
        if (Sf2Zone::Range(gen, min, max)) value = std::clamp<double>(value, min, max);
        return std::llround(std::clamp(value, -32768.0, 32767.0));
    };

    sample = &header;
    lfoMask = envMask = 255;
    killed = false;
    vibLfo.value = modLfo.value = 0;
    volEnv.gain = modEnv.gain = 0;
    filter.Clear();
    count = lastLfoCount = lastEnvCount = lastVolCount = 0;
    rampCount = rampEnd = 0;
    rampGain = 0;
    gain = gainDelta = 0;
    lfoGain = lfoGainNext = 1;
    offPending = false;
    fading = false;
    looped = false;
    quietFrames = 0;
    exclusiveClass = static_cast<std::int16_t>(g(G::exclusiveClass));

    // Positions: clamped to the sample's own span of the array, whatever the
    // header and the offset generators say.
    const auto size = static_cast<std::int64_t>(data.size());
    const std::int64_t sampleStart = std::min<std::int64_t>(header.start, size);
    const std::int64_t length = std::clamp<std::int64_t>(header.end, sampleStart, size) - sampleStart;
    auto relative = [&](std::int64_t position) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(position - sampleStart, 0, length));
    };
    start = static_cast<std::uint32_t>(sampleStart);
    readable = static_cast<std::uint32_t>(size - sampleStart);
    duration = relative(std::int64_t{header.end} + 32768 * g(G::endAddrsCoarseOffset) + g(G::endAddrsOffset));
    loopEnd = relative(std::int64_t{header.endloop} + 32768 * g(G::endloopAddrsCoarseOffset) +
                       g(G::endloopAddrsOffset));
    loopStart = relative(std::int64_t{header.startloop} + 32768 * g(G::startloopAddrsCoarseOffset) +
                         g(G::startloopAddrsOffset));
    loopDuration = loopEnd > loopStart ? loopEnd - loopStart : 0;
    const std::int64_t offset = g(G::startAddrsOffset) + 32768 * g(G::startAddrsCoarseOffset);
    startOffset = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(offset, 0, std::max<std::int64_t>(length - 1, 0)));
    phase = startOffset;

    // Pitch
    const std::int64_t rootKey = g(G::overridingRootKey) >= 0 ? g(G::overridingRootKey) : header.originalKey;
    const std::int64_t cents = header.correction + g(G::scaleTuning) * (std::int64_t{note} - rootKey) + g(G::fineTune);
    const auto semitones = std::clamp<std::int64_t>(g(G::coarseTune) + Sf2Table::Semi2PitchCenter, 0, 255);
    step = static_cast<float>(
        SafeStep(static_cast<float>(static_cast<double>(table->sampleRateRecip) * header.sampleRate *
                                    table->semi2Pitch[semitones] * Sf2Table::Cent2Pitch(static_cast<double>(cents)))));
    curStep = step;

    mode = static_cast<std::int16_t>(g(G::sampleModes));
    // The standard model reads initialAttenuation the way the hardware the
    // format was made for applies it, and banks are voiced on: 0.04 dB a unit.
    // Modulators add to it in centibels, as the format has them.
    if (standard) {
        const double centibels = std::clamp(ModulatedValue(zone, modulation, G::initialAttenuation), 0.0, 1440.0);
        attenuation = static_cast<float>(Sf2Table::Db2Gain(-0.1 * centibels));
    } else {
        attenuation = static_cast<float>(Sf2Table::Db2Gain(-zone.Value(G::initialAttenuation) * 0.1));
    }
    rampAttenuation = attenuation;

    zonePan = static_cast<std::int16_t>(g(G::pan));
    if (standard) {
        // The synthesizer sets the pan from the channel's and this one
        // together; velocity acts through the modulators.
        panLeft = panRight = 1;
        velocityGain = 1;
    } else {
        const auto panIndex = std::clamp(static_cast<int>(g(G::pan) * 0.001 * 127 + 64), 0, 127);
        panLeft = table->pan2Left[panIndex];
        panRight = table->pan2Right[panIndex];
        velocityGain = static_cast<float>(velocity) / 127.0f;
    }

    // Unrounded: a velocity's cut-off moves by fractions of a cent.
    const double filterCents = standard
                                   ? std::clamp(ModulatedValue(zone, modulation, G::initialFilterFc), 1500.0, 13500.0)
                                   : static_cast<double>(zone.Value(G::initialFilterFc));
    filterFc = static_cast<float>(Sf2Table::AbsCent2Freq(filterCents));
    filter.Set(*table, static_cast<float>(header.sampleRate), filterFc,
               static_cast<float>(Sf2Table::Db2Gain(g(G::initialFilterQ) * 0.1)));
    useFilter = filterFc < table->sampleRate * 0.5f;

    live = modulation ? modulation->live : Sf2LiveModulators{};
    modulationChanged = false;
    // A route a live modulator may open runs from the start, at depth 0 if
    // need be, so that its oscillator or envelope is where it should be when
    // the controller moves.
    auto isLive = [this](G type) { return live.Has(static_cast<std::uint8_t>(type)); };

    vibLfoToPitch = static_cast<std::int16_t>(g(G::vibLfoToPitch));
    useVibLfo = vibLfoToPitch != 0 || isLive(G::vibLfoToPitch);
    if (useVibLfo) {
        vibLfo.On(*table, Sf2Table::Timecent2Sec(static_cast<double>(g(G::delayVibLfo))),
                  Sf2Table::AbsCent2Freq(static_cast<double>(g(G::freqVibLfo))));
    }

    modLfoToPitch = static_cast<std::int16_t>(g(G::modLfoToPitch));
    modLfoToFilterFc = static_cast<std::int16_t>(g(G::modLfoToFilterFc));
    modLfoToVolume = static_cast<std::int16_t>(g(G::modLfoToVolume));
    useModLfoToPitch = modLfoToPitch != 0 || isLive(G::modLfoToPitch);
    useModLfoToFilterFc = modLfoToFilterFc != 0 || isLive(G::modLfoToFilterFc);
    useModLfoToVolume = modLfoToVolume != 0 || isLive(G::modLfoToVolume);
    if (isLive(G::initialFilterFc) || isLive(G::initialFilterQ)) useFilter = true;
    useModLfo = useModLfoToPitch || useModLfoToFilterFc || useModLfoToVolume;
    if (useModLfo) {
        if (useModLfoToFilterFc) useFilter = true;
        modLfo.On(*table, Sf2Table::Timecent2Sec(static_cast<double>(g(G::delayModLfo))),
                  Sf2Table::AbsCent2Freq(static_cast<double>(g(G::freqModLfo))));
    }

    auto sec = [&](G type) { return Sf2Table::Timecent2Sec(static_cast<double>(g(type))); };
    volEnv.On(*table, sec(G::delayVolEnv), sec(G::attackVolEnv), sec(G::holdVolEnv), sec(G::decayVolEnv),
              sec(G::releaseVolEnv), static_cast<float>(Sf2Table::Db2Gain(g(G::sustainVolEnv) * -0.1)));
    if (standard) volEnv.UseDecibels();

    modEnvToPitch = static_cast<std::int16_t>(g(G::modEnvToPitch));
    modEnvToFilterFc = static_cast<std::int16_t>(g(G::modEnvToFilterFc));
    useModEnvToPitch = modEnvToPitch != 0 || isLive(G::modEnvToPitch);
    useModEnvToFilterFc = modEnvToFilterFc != 0 || isLive(G::modEnvToFilterFc);
    useModEnv = useModEnvToPitch || useModEnvToFilterFc;
    if (useModEnv) {
        if (useModEnvToFilterFc) useFilter = true;
        // The standard model reads the modulation sustain as the format has
        // it, in tenths of a percent below full.
        const float modSustain = standard ? static_cast<float>(1.0 - 0.001 * static_cast<double>(g(G::sustainModEnv)))
                                          : static_cast<float>(Sf2Table::Db2Gain(g(G::sustainModEnv) * -0.1));
        modEnv.On(*table, sec(G::delayModEnv), sec(G::attackModEnv), sec(G::holdModEnv), sec(G::decayModEnv),
                  sec(G::releaseModEnv), modSustain);
    }

    // The minimum length counts from the end of the delay, so that a short
    // note hears its attack however late it starts.
    const auto minFrames = static_cast<std::int32_t>(table->sampleRate * MIN_NOTE_SECONDS);
    offAt = volEnv.delayTime + minFrames;
    fadeFrames = std::max<std::int32_t>(1, static_cast<std::int32_t>(table->sampleRate * FADE_SECONDS));

    // Each live destination's value without its live modulators, so that
    // the audio thread can add them again at new controller values.
    baseStep = step;
    for (int i = 0; i < live.destCount; ++i) {
        const auto type = static_cast<G>(live.dests[i]);
        const float value = static_cast<float>(ModulatedValue(zone, modulation, type));
        liveAtOn[i] = value;
        live.base[i] = value - live.applied[i];
        live.applied[i] = value;
    }

    // Nothing to read: the voice ends before its first frame.
    if (length == 0) Kill();
}

double Sf2Voice::ModulatedValue(const Sf2Zone& zone, const Sf2NoteModulation* modulation, GeneratorType type) {
    const auto gen = static_cast<std::size_t>(type);
    const double delta = modulation ? modulation->deltas[gen] : 0.0;
    // The zone's attenuation counts at the hardware's 0.04 dB a unit; its
    // modulators at the format's centibels.
    if (type == G::initialAttenuation) return zone.Value(type) * (Sf2Standard::ATTENUATION_DB_PER_UNIT * 10.0) + delta;
    return zone.Value(type) + delta;
}

void Sf2Voice::UpdateModulators(const Sf2ControllerState& state) {
    if (live.count == 0) return;
    std::array<float, Sf2LiveModulators::MAX_DESTINATIONS> values;
    live.Values(state, note, velocity, values);
    double pitchCents = 0;
    bool pitch = false;
    auto limited = [](float value, G type) {
        int min = -32768, max = 32767;
        Sf2Zone::Range(static_cast<int>(type), min, max);
        return std::clamp<double>(value, min, max);
    };
    auto depth = [&](float value, G type) { return static_cast<std::int16_t>(std::lround(limited(value, type))); };
    for (int i = 0; i < live.destCount; ++i) {
        const auto type = static_cast<G>(live.dests[i]);
        const float v = values[i];
        live.applied[i] = v;
        switch (type) {
            case G::modLfoToPitch: modLfoToPitch = depth(v, type); break;
            case G::vibLfoToPitch: vibLfoToPitch = depth(v, type); break;
            case G::modEnvToPitch: modEnvToPitch = depth(v, type); break;
            case G::modLfoToFilterFc: modLfoToFilterFc = depth(v, type); break;
            case G::modEnvToFilterFc: modEnvToFilterFc = depth(v, type); break;
            case G::modLfoToVolume: modLfoToVolume = depth(v, type); break;
            case G::initialFilterFc: filterFc = static_cast<float>(Sf2Table::AbsCent2Freq(limited(v, type))); break;
            case G::initialFilterQ: filter.q = static_cast<float>(Sf2Table::Db2Gain(limited(v, type) * 0.1)); break;
            case G::pan:
                zonePan = depth(v, type);
                if (quality == Sf2Quality::Standard)
                    Sf2Standard::PanGains(*table, channelPan, zonePan, panLeft, panRight);
                break;
            case G::initialAttenuation:
                attenuation = static_cast<float>(Sf2Table::Db2Gain(-0.1 * std::clamp<double>(v, 0, 1440)));
                break;
            case G::coarseTune:
                pitchCents += 100.0 * (limited(v, type) - limited(liveAtOn[i], type));
                pitch = true;
                break;
            case G::fineTune:
                pitchCents += limited(v, type) - limited(liveAtOn[i], type);
                pitch = true;
                break;
            case G::freqModLfo:
                modLfo.step = static_cast<float>(2.0 * Sf2Table::AbsCent2Freq(limited(v, type)) *
                                                 table->sampleRateRecip);
                break;
            case G::freqVibLfo:
                vibLfo.step = static_cast<float>(2.0 * Sf2Table::AbsCent2Freq(limited(v, type)) *
                                                 table->sampleRateRecip);
                break;
            default: break;  // the rest is read at note-on only
        }
    }
    if (pitch) step = static_cast<float>(SafeStep(static_cast<float>(baseStep * Sf2Table::Cent2Pitch(pitchCents))));
    modulationChanged = true;
}

void Sf2Voice::SetChannelGains(float left, float right, std::uint8_t pan) {
    channelGainLeft = left * velocityGain;
    channelGainRight = right * velocityGain;
    channelPan = pan;
    if (quality == Sf2Quality::Standard) Sf2Standard::PanGains(*table, pan, zonePan, panLeft, panRight);
}

void Sf2Voice::SyncVolEnv() {
    volEnv.Advance(count - lastVolCount);
    lastVolCount = count;
}

void Sf2Voice::Off() {
    // A stolen voice or one cut by its exclusive class (an open hi-hat
    // closed) would otherwise ring on over its own release from where the
    // fade had got to.
    if (volEnv.stage == Sf2Envelope::StageDone || fading) return;
    if (count < offAt) {
        offPending = true;
        // The release comes at offAt itself: the present ramp ends there, so
        // that no segment runs past it, however the voice's frames are cut
        // into segments (alone, or in a group with other voices' updates).
        rampEnd = std::min(rampEnd, offAt);
        return;
    }
    Release();
}

void Sf2Voice::Release() {
    offPending = false;
    rampEnd = count;
    // From the gain reached now, not the one at the last segment's start.
    SyncVolEnv();
    if (volEnv.stage != Sf2Envelope::StageDone) volEnv.Off();
    if (useModEnv && modEnv.stage != Sf2Envelope::StageDone) {
        modEnv.Advance(count - lastEnvCount);
        lastEnvCount = count;
        // A release in the attack falls from the value the routes hear.
        if (quality == Sf2Quality::Standard && modEnv.stage == Sf2Envelope::StageAttack) modEnv.gain = ModEnvValue();
        modEnv.Off();
    }
}

float Sf2Voice::ModEnvValue() const {
    if (quality == Sf2Quality::Standard && modEnv.stage == Sf2Envelope::StageAttack) {
        return Sf2Standard::ConvexAttack(modEnv.gain);
    }
    return modEnv.gain;
}

void Sf2Voice::Fade() {
    offPending = false;
    fading = true;
    rampEnd = count;
    SyncVolEnv();
    volEnv.Fade(fadeFrames);
}

void Sf2Voice::Kill() {
    volEnv.Kill();
    killed = true;
    offPending = false;
}

void Sf2Voice::Update(bool lfoFlag, bool envFlag) {
    if (lfoFlag) {
        const std::int32_t elapsed = count - lastLfoCount;
        lastLfoCount = count;
        if (useVibLfo) vibLfo.Advance(elapsed);
        if (useModLfo) modLfo.Advance(elapsed);
    }
    if (envFlag) {
        const std::int32_t elapsed = count - lastEnvCount;
        lastEnvCount = count;
        if (useModEnv) modEnv.Advance(elapsed);
    }
    const bool changed = modulationChanged;
    modulationChanged = false;
    // Each route's cents are summed first: one power of two, not one a route.
    if (useFilter && (changed || (lfoFlag && useModLfoToFilterFc) || (envFlag && useModEnvToFilterFc))) {
        double cents = 0;
        if (useModLfoToFilterFc) cents += modLfo.value * modLfoToFilterFc;
        if (useModEnvToFilterFc) cents += ModEnvValue() * modEnvToFilterFc;
        const double cutoff = filterFc * Sf2Table::Cent2Pitch(cents);
        // A modulation at rest (an envelope holding its sustain) leaves the
        // cut-off as it was, and so the coefficients.
        const auto requested = static_cast<float>(cutoff);
        if (changed || requested != filter.fc)
            filter.Set(*table, static_cast<float>(sample->sampleRate), requested, filter.q);
    }
    if (changed || (lfoFlag && (useVibLfo || useModLfoToPitch)) || (envFlag && useModEnvToPitch)) {
        double cents = 0;
        if (useVibLfo) cents += vibLfo.value * vibLfoToPitch;
        if (useModLfoToPitch) cents += modLfo.value * modLfoToPitch;
        if (useModEnvToPitch) cents += ModEnvValue() * modEnvToPitch;
        const double pitch = step * Sf2Table::Cent2Pitch(cents);
        curStep = static_cast<float>(SafeStep(static_cast<float>(pitch)));
    }
    if ((lfoFlag || changed) && useModLfoToVolume) {
        lfoGain = static_cast<float>(Sf2Table::Db2Gain(modLfoToVolume * 0.1 * modLfo.value));
        lfoGainNext = static_cast<float>(Sf2Table::Db2Gain(modLfoToVolume * 0.1 * modLfo.NextValue()));
    }
}

void Sf2Voice::StartRamp() {
    int frames = std::min(NextUpdate(count, lfoMask), NextUpdate(count, envMask)) - count;
    frames = std::min(frames, volEnv.FramesLeft());
    if (offPending) frames = std::min(frames, offAt - count);
    frames = std::max(frames, 1);
    rampCount = count;
    rampEnd = count + frames;
    const float envStart = volEnv.gain;
    const float envEnd = volEnv.GainAfter(frames);
    float lfoStart = 1, lfoEnd = 1;
    if (useModLfoToVolume) {
        const auto period = static_cast<float>(NextUpdate(lastLfoCount, lfoMask) - lastLfoCount);
        const auto into = static_cast<float>(count - lastLfoCount);
        lfoStart = lfoGain + (lfoGainNext - lfoGain) * (into / period);
        lfoEnd = lfoGain + (lfoGainNext - lfoGain) * ((into + static_cast<float>(frames)) / period);
    }
    rampGain = rampAttenuation * envStart * lfoStart;
    gainDelta = (attenuation * envEnd * lfoEnd - rampGain) / static_cast<float>(frames);
    rampAttenuation = attenuation;
}

// The frame loop between two control updates: one sample read, the optional
// filter, two multiplications per channel and one position step. Gains, step
// and coefficients stay fixed for the run, so the gain is folded into the
// channel gains and the extremes are taken before it and scaled after.
template <bool Filtered, bool Looping, bool Interpolated>
int Sf2Voice::Render(float* out, int frames, double inc, float& min, float& max) {
    const float* samples = data.data() + start;
    const std::int64_t last = static_cast<std::int64_t>(readable) - 1;
    const std::uint64_t limit = std::uint64_t{Looping ? loopEnd : duration} << 32;
    const std::uint64_t loopLength = std::uint64_t{loopDuration} << 32;
    const std::uint64_t loopFirst = std::uint64_t{loopStart} << 32;
    const std::int64_t loopStartAt = loopStart, loopEndAt = loopEnd, loopLengthAt = loopDuration;
    const std::uint64_t step = ToFixed(inc);
    float left = gain * channelGainLeft * panLeft;
    float right = gain * channelGainRight * panRight;
    const float leftDelta = gainDelta * channelGainLeft * panLeft;
    const float rightDelta = gainDelta * channelGainRight * panRight;
    // A low-pass from Set: a1 = 2 a0 and a2 = a0.
    const float a0 = filter.a0, b1 = filter.b1, b2 = filter.b2;
    float x1 = filter.x1, x2 = filter.x2, y1 = filter.y1, y2 = filter.y2;  // 1: the last frame, 2: the one before
    std::uint64_t ph = ToFixed(phase);
    float lo = 0, hi = 0;
    int i = 0;
    // One frame; the filter's newest input and output go into the slots of
    // the oldest (xOld, yOld), so that two calls with the roles swapped keep
    // the history without copying it. Returns false when the voice ended.
    auto frame = [&](float& xPrev, float& xOld, float& yPrev, float& yOld) {
        const auto at = static_cast<std::int64_t>(ph >> 32);
        float x;
        if constexpr (Interpolated) {
            // The neighbours are clamped to the array, never read past it. In
            // a loop they wrap as the play position does: after the loop's
            // last frame come its first, and once it has looped, before its
            // first frame comes its last.
            const float f = Fraction(ph);
            std::int64_t before = at > 0 ? at - 1 : 0, after = at + 1, next = at + 2;
            if constexpr (Looping) {
                if (after >= loopEndAt) after -= loopLengthAt;
                if (next >= loopEndAt) next -= loopLengthAt;
                if (looped && at == loopStartAt) before = loopEndAt - 1;
            }
            x = Sf2Standard::Interpolate4(samples[before], samples[at], samples[std::min(after, last)],
                                          samples[std::min(next, last)], f);
        } else {
            x = samples[at];
        }
        if constexpr (Filtered) {
            // The part that does not wait on the previous output goes first.
            const float y = (a0 * (x + 2 * xPrev + xOld) - b2 * yOld) - b1 * yPrev;
            xOld = x;
            yOld = y;
            x = y;
        }
        lo = lo < x ? lo : x;
        hi = hi > x ? hi : x;
        out[2 * i] += x * left;
        out[2 * i + 1] += x * right;
        left += leftDelta;
        right += rightDelta;
        ++i;
        ph += step;
        if (ph >= limit) [[unlikely]] {
            if constexpr (Looping) {
                looped = true;
                ph -= loopLength;
                // A loop shorter than one step needs more than one wrap.
                if (ph >= limit) ph = loopFirst + (ph - loopFirst) % loopLength;
            } else {
                killed = true;
                return false;
            }
        }
        return true;
    };
    for (;;) {
        if (i == frames) break;
        if (!frame(x1, x2, y1, y2) || i == frames) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            break;
        }
        if (!frame(x2, x1, y2, y1)) break;
    }
    const int rendered = i;
    phase = FromFixed(ph);
    filter.x1 = x1;
    filter.x2 = x2;
    filter.y1 = y1;
    filter.y2 = y2;
    min = std::min(min, lo);
    max = std::max(max, hi);
    if (killed) volEnv.Kill();
    return rendered;
}

template <bool Interpolated>
int Sf2Voice::RenderSegment(float* out, int frames, double inc, float& min, float& max) {
    if (useFilter) {
        return SegmentLoops() ? Render<true, true, Interpolated>(out, frames, inc, min, max)
                              : Render<true, false, Interpolated>(out, frames, inc, min, max);
    }
    return SegmentLoops() ? Render<false, true, Interpolated>(out, frames, inc, min, max)
                          : Render<false, false, Interpolated>(out, frames, inc, min, max);
}

bool Sf2Voice::StartSegment(Sf2WarningRing& warnings) {
    // The first frame updates whatever the grid says, so that a voice starts
    // with its filter and pitch set.
    const bool lfoFlag = count == 0 || ((count + controlOffset) & lfoMask) == 0;
    const bool envFlag = count == 0 || ((count + controlOffset) & envMask) == 0;
    if (lfoFlag || envFlag) {
        Update(lfoFlag, envFlag);
        if (count >= 2 * COUNT_REBASE) {
            count -= COUNT_REBASE;
            lastLfoCount -= COUNT_REBASE;
            lastEnvCount -= COUNT_REBASE;
            lastVolCount -= COUNT_REBASE;
            rampCount -= COUNT_REBASE;
            rampEnd -= COUNT_REBASE;
            offAt = std::max(offAt - COUNT_REBASE, 0);
        }
    }
    if (phase < 0) {
        warnings.Post(Sf2Warning::Kind::PhaseNegative);
        Kill();
        return false;
    }
    if (offPending && count >= offAt) Release();
    SyncVolEnv();
    if (volEnv.stage == Sf2Envelope::StageDone) return false;
    if (count >= rampEnd) StartRamp();
    return true;
}

double Sf2Voice::SegmentStep() const { return SafeStep(curStep * channelPitch); }

bool Sf2Voice::SegmentLoops() const {
    return loopDuration > 0 &&
           (mode == ModeContinuousLoop || (mode == ModeLoopProceed && volEnv.stage != Sf2Envelope::StageRelease));
}

void Sf2Voice::FinishBuffer(float min, float max, int frames, Sf2WarningRing& warnings) {
    // A span of more than 10 (an unstable filter, broken data) or a value
    // that is not a number ends the voice.
    const bool unstable = useFilter && !std::isfinite(filter.y1 + filter.y2);
    if (!(max - min <= 10) || unstable) {
        warnings.Post(Sf2Warning::Kind::OutputSpan, max, min);
        Kill();
    } else if (const float quiet = volEnv.decibels ? Sf2Standard::QUIET_OUTPUT : 0.01f;
               min > -quiet && max < quiet && volEnv.stage == Sf2Envelope::StageRelease) {
        quietFrames += frames;
        if (quietFrames >= QUIET_FRAMES) Kill();
    } else {
        quietFrames = 0;
    }
}

void Sf2Voice::Process(std::span<float> buffer, Sf2WarningRing& warnings) {
    // An empty buffer renders nothing and so proves nothing about the level.
    if (killed || buffer.size() < 2) return;
    float* out = buffer.data();
    const int frames = static_cast<int>(buffer.size() / 2);
    // The extremes before the gain, scaled at the end by the buffer's largest gain.
    float min = 0, max = 0, peak = 0;
    int k = 0;
    while (k < frames) {
        if (!StartSegment(warnings)) return;
        const int n = std::min(frames - k, FramesToUpdate());
        BeginRamp();
        peak = std::max(peak, RampPeak(n));
        const double inc = SegmentStep();
        float* at = out + 2 * k;
        const int done = quality == Sf2Quality::Standard ? RenderSegment<true>(at, n, inc, min, max)
                                                         : RenderSegment<false>(at, n, inc, min, max);
        count += done;
        k += done;
        if (killed) return;
    }
    FinishBuffer(min * peak, max * peak, frames, warnings);
}

}  // namespace Dozud::V3
