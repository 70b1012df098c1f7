/*
 * Builds the voice groups a MidiMix plays: sine, FM, NES-style and sampled. Each builder hands
 * MidiSynth a delegate that makes a new voice graph on every call, so voices never share an
 * oscillator or envelope position; only sample data is shared, by pointer. The delegates run after
 * their builder has returned, so whatever they capture has to stay valid until then. The SoundFont
 * path looks up preset, instrument and zone per key into a prototype key map that its delegate
 * clones, while the SFZ path makes one group per region. Which channels a group hears is decided
 * by the mask Group sets on it.
 */
#include "synth/legacy/render/LegacyInstruments.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "synth/legacy/dx7/Dx7Voice.h"
#include "synth/legacy/file/WaveFile.h"
#include "synth/legacy/nes/NesChannels.h"
#include "synth/legacy/voice/Envelopes.h"
#include "synth/legacy/voice/KeymapMixer.h"
#include "synth/legacy/voice/Oscillators.h"
#include "synth/legacy/voice/SampleGenerators.h"
#include "toolkit/FileRead.h"

namespace Dozud::Synth::Instruments {

namespace {

// Channels count from 0 here, so 9 is what General MIDI calls channel 10, the drum channel.
constexpr int kPercussionChannel = 9;
constexpr MidiChannel kMelodic = static_cast<MidiChannel>(MidiChannels::All & ~MidiChannels::Of(kPercussionChannel));

// Wraps a source in an envelope; a, d and r are seconds and s is a level. Only the settings are
// stored: AhdsrEnvelope::Init turns them into sample counts, so Init has to run before the first
// note. Hold keeps its default of 0.
std::shared_ptr<AdsrEnvelope> Adsr(ComponentPtr source, double a, double d, double s, double r) {
    auto env = std::make_shared<AdsrEnvelope>();
    env->Source = std::move(source);
    env->Attack = a;
    env->Decay = d;
    env->Sustain = s;
    env->Release = r;
    return env;
}

// Callers give the voice count as a positive number and the sign is turned over only here: 32
// reaches MidiSynth as -32.
std::shared_ptr<MidiSynth> Group(MidiVoiceDelegate builder, int fixedVoices, MidiChannel channels) {
    auto group = std::make_shared<MidiSynth>(std::move(builder), -fixedVoices);
    group->Channel = channels;
    return group;
}

// Converts SoundFont timecents to seconds, 1200 to a doubling: 0 gives 1 s, 1200 gives 2 s and
// -12000 gives about 0.001 s.
double Timecents(int tc) { return std::pow(2.0, tc / 1200.0); }

}  // namespace

std::array<int, 16> FirstPrograms(const MidiFile& file) {
    std::array<int, 16> programs{};
    std::array<bool, 16> seen{};
    for (const MidiEvent& e : file.MidiEvents) {
        // The first change in list order wins and later ones are passed over, so a channel that
        // switches program keeps its first choice. The type is tested first, so Channel() serves
        // as an index only for program changes.
        if (e.Type() != MidiEventType::ProgramChange || seen[static_cast<std::size_t>(e.Channel())]) continue;
        seen[static_cast<std::size_t>(e.Channel())] = true;
        programs[static_cast<std::size_t>(e.Channel())] = e.Program();
    }
    return programs;
}

Groups SineGroups() {
    // The tone rises in 5 ms, falls to half level over 0.4 s and fades in 0.2 s after the key is
    // let go.
    return {
        Group([] { return std::make_shared<MidiVoice>(Adsr(std::make_shared<SineGenerator>(), 0.005, 0.4, 0.5, 0.2)); },
              32, kMelodic)};
}

// The delegate keeps the bare patch pointer and reads through it each time a voice is built, so
// the patch must outlive the groups returned here. A null pointer selects the built-in piano.
Groups FmGroups(const File::Dx7::Patch* patch) {
    auto build = [patch]() -> VoicePtr {
        auto voice = std::make_shared<Dx7::Dx7Voice>();
        if (patch) {
            voice->Algorithm = patch->algorithm;
            voice->FeedbackRatio = patch->feedbackRatio;
            for (std::size_t i = 0; i < 6; ++i) {
                const auto& from = patch->operators[i];
                auto& op = *voice->Operators[i];
                op.Envelope->Rates = from.rates;
                op.Envelope->Levels = from.levels;
                // Only one of the two frequency settings is written; the other keeps its default.
                if (from.oscMode) op.FixedFrequency = from.freqFixed;
                else op.FrequencyRatio = from.freqRatio;
                // The stored value is centred on 7, so 7 becomes 0, 0 becomes -7 and 14 becomes
                // +7.
                op.Detune = from.detune - 7;
                op.OutputLevel = from.outputLevel;
                op.VelocitySens = from.velocitySens;
                op.LfoAmpModSens = from.lfoAmpModSens;
                // These three LFO settings belong to the whole patch, so every operator receives
                // the same values; only the amplitude sensitivity above differs by operator.
                op.LfoAmpModDepth = patch->lfoAmpModDepth;
                op.LfoPitchModSens = patch->lfoPitchModSens;
                op.LfoPitchModDepth = patch->lfoPitchModDepth;
                op.AmplitudeLeft = from.ampLeft;
                op.AmplitudeRight = from.ampRight;
                // The stored transpose is centred on 24: 24 leaves the pitch alone and 36 becomes
                // +12.
                op.Transpose = patch->transpose - 24;
            }
            voice->Operators[0]->Lfo->LfoSpeed = patch->lfoSpeed;
            voice->Operators[0]->Lfo->LfoWaveform = static_cast<Dx7::Waveform>(patch->lfoWaveform);
            return voice;
        }
        // A built-in electric piano: three carriers (0, 2, 4), each under one
        // modulator; the top pair is a bright, fast-fading tine.
        voice->Algorithm = 4;
        voice->FeedbackRatio = 0.3;
        // Both arrays are indexed by operator, so operator 3 runs at 14 times the note's
        // frequency: 6160 Hz for a 440 Hz A.
        const std::array<double, 6> ratios = {1, 1, 1, 14, 1, 1};
        const std::array<double, 6> levels = {1.0, 1.2, 1.0, 0.6, 0.8, 1.5};
        for (std::size_t i = 0; i < 6; ++i) {
            auto& op = *voice->Operators[i];
            op.FrequencyRatio = ratios[i];
            op.OutputLevel = levels[i];
            op.VelocitySens = 3;
            op.Envelope->Rates = {95, 30, 25, 60};
            // On a DX7 the third level is where a held note settles, so a 0 there lets the piano
            // die away even while the key is down.
            op.Envelope->Levels = {99, 85, 0, 0};
        }
        // Replaces what the loop wrote for operator 3, so it has to follow the loop. This operator
        // drops to 60 at rate 70, where the others drop to 85 at rate 30.
        voice->Operators[3]->Envelope->Rates = {99, 70, 40, 60};
        voice->Operators[3]->Envelope->Levels = {99, 60, 0, 0};
        return voice;
    };
    // The voice mixes its carriers at an eighth of their level; 12 dB brings
    // it to the other voices' loudness.
    auto group = Group(build, 16, kMelodic);
    group->Gain = 4;
    return {group};
}

// Makes sixteen groups, one per channel. The sound of a channel is settled here from its first
// program, so later program changes in the file do not alter it.
Groups NesGroups(const MidiFile& file) {
    const auto programs = FirstPrograms(file);
    Groups groups;
    for (int ch = 0; ch < 16; ++ch) {
        const int program = programs[static_cast<std::size_t>(ch)];
        MidiVoiceDelegate build;
        // Tested before the program, so whatever program the percussion channel selects has no
        // effect.
        if (ch == kPercussionChannel) {
            build = [] {
                auto noise = std::make_shared<FamiTracker::NesNoise>();
                noise->VolumeMod.Parse("15 12 9 6 4 2 1 0");
                return std::make_shared<MidiVoice>(noise);
            };
        } else if (program >= 32 && program <= 39) {
            // Counted from 0, programs 32 to 39 are the General MIDI basses.
            build = [] {
                auto tri = std::make_shared<FamiTracker::NesTriangle>();
                tri->VolumeMod.Parse("15 | 15 / 0");
                return std::make_shared<MidiVoice>(tri);
            };
        } else {
            build = [] {
                auto pulse = std::make_shared<FamiTracker::NesPulse>();
                pulse->DutyMod.Parse("2");
                // In FamiTracker's notation the bar marks the loop point and the slash the release
                // point: the volume falls from 15 to 12, stays at 11 while the key is held, then
                // steps down from 9 to 0.
                pulse->VolumeMod.Parse("15 14 13 12 | 11 / 9 7 5 3 1 0");
                return std::make_shared<MidiVoice>(pulse);
            };
        }
        groups.push_back(Group(build, 4, MidiChannels::Of(ch)));
    }
    return groups;
}

namespace {

using File::Sf2::GeneratorType;
using File::Sf2::Sf2File;
using File::Sf2::Sf2Zone;

// The instrument a preset plays at a key, or -1.
int InstrumentAt(const Sf2File& bank, int bankNumber, int program, int key) {
    const auto& headers = bank.PresetHeaders;
    // A SoundFont ends its preset list with a terminal record whose bag index closes the range of
    // the last real preset. The p + 1 bound leaves that record out and also copes with an empty
    // list.
    for (std::size_t p = 0; p + 1 < headers.size(); ++p) {
        if (headers[p].Bank != bankNumber || headers[p].Preset != program) continue;
        const std::size_t firstBag = headers[p].PresetBagIndex, endBag = headers[p + 1].PresetBagIndex;
        for (std::size_t b = firstBag; b < endBag && b + 1 < bank.PresetBags.size(); ++b) {
            const std::size_t g0 = bank.PresetBags[b].GenNdx, g1 = bank.PresetBags[b + 1].GenNdx;
            // A bag without a key range covers all keys. One without an instrument, such as a
            // global zone, keeps -1 and is passed over, and its key range is not carried into the
            // bags after it.
            int lo = 0, hi = 127, instrument = -1;
            for (std::size_t g = g0; g < g1 && g < bank.PresetGenerators.size(); ++g) {
                const auto& gen = bank.PresetGenerators[g];
                if (gen.Gen == GeneratorType::KeyRange) lo = gen.AmoutLo, hi = gen.AmoutHi;
                if (gen.Gen == GeneratorType::Instrument) instrument = gen.AmoutWord();
            }
            // The first bag that covers the key wins, so where layers overlap only one of them is
            // heard. An instrument index outside the bank is skipped and the search goes on.
            if (instrument >= 0 && key >= lo && key <= hi && instrument < static_cast<int>(bank.Instruments.size()))
                return instrument;
        }
        // The search ends with the first header that matches bank and program, even when none of
        // its bags cover the key.
        return -1;
    }
    return -1;
}

// A sample player for one zone at one key, or null when the zone's sample
// does not fit the pool or has no usable loop where it asks for one.
ComponentPtr ZoneSource(const Sf2File& bank, const Sf2Zone& zone) {
    const int sampleId = zone.GetWord(GeneratorType::SampleID, -1);
    // The last sample header is the terminal record, so an id that points at it is refused along
    // with ids past the end.
    if (sampleId < 0 || sampleId + 1 >= static_cast<int>(bank.SampleHeaders.size())) return nullptr;
    const auto& h = bank.SampleHeaders[static_cast<std::size_t>(sampleId)];
    const int frames = static_cast<int>(bank.Samples->size());
    // The four positions are absolute indexes into the shared pool: the header's value plus the
    // zone's offset, which may be negative.
    const long start = static_cast<long>(h.Start) + zone.StartOffset();
    const long end = static_cast<long>(h.End) + zone.EndOffset();
    const long loopStart = static_cast<long>(h.Startloop) + zone.StartLoopOffset();
    const long loopEnd = static_cast<long>(h.Endloop) + zone.EndLoopOffset();
    // The end is exclusive: it may equal the pool size, but it must lie beyond the start, so an
    // empty sample yields no player.
    if (start < 0 || end <= start || end > frames || h.SampleRate == 0) return nullptr;

    // A root key of -1 means the zone does not override it, and the sample's own key applies.
    const int rootKey = zone.GetShort(GeneratorType::OverridingRootKey, -1) >= 0
                            ? zone.GetShort(GeneratorType::OverridingRootKey, 60)
                            : h.OriginalKey;
    // The sum is in cents, with the coarse part in semitones: coarse 1, fine -20 and correction 5
    // give 85.
    const int tune = h.Correction + zone.GetShort(GeneratorType::FineTune, 0) +
                     100 * zone.GetShort(GeneratorType::CoarseTune, 0);
    auto setUp = [&](SampleGenerator& s) {
        s.Samples = bank.Samples;
        s.Start = static_cast<int>(start);
        s.End = static_cast<int>(end);
        s.Rate = h.SampleRate;
        s.KeyCenter = std::clamp(rootKey, 0, 127);
        s.Tune = std::clamp(tune, -128, 127);
        // Attenuation counts downwards and Level upwards, hence the sign.
        s.Level = -zone.Attenuation();
    };
    ComponentPtr player;
    const auto mode = zone.SampleMode();
    // A loop is used only if it lies inside the sample. Otherwise the zone is still played, as a
    // one-shot: with a sample from 1000 to 5000, a loop from 4000 to 5001 takes the other branch.
    if ((mode == File::Sf2::Sf2SampleMode::LoopContinuous || mode == File::Sf2::Sf2SampleMode::LoopSustain) &&
        loopStart >= start && loopEnd > loopStart && loopEnd <= end) {
        auto looped = std::make_shared<ContinuousSampleGenerator>();
        setUp(*looped);
        looped->LoopStart = static_cast<int>(loopStart);
        looped->LoopEnd = static_cast<int>(loopEnd);
        looped->UseSustain = mode == File::Sf2::Sf2SampleMode::LoopSustain;
        player = looped;
    } else {
        auto once = std::make_shared<OneshotSampleGenerator>();
        setUp(*once);
        once->Count = 1;
        // The player runs on after the key is released; the fade then comes from the envelope
        // around it.
        once->IgnoreNoteOff = true;
        player = once;
    }
    const double attack = std::clamp(Timecents(zone.GetShort(GeneratorType::AttackVolumeEnvelope, -12000)), 0.0, 2.0);
    // The floor of 20 ms keeps a note from ending in a hard step, since the default of -12000
    // would give about 1 ms. Both times are capped at 2 s.
    const double release = std::clamp(Timecents(zone.GetShort(GeneratorType::ReleaseVolumeEnvelope, -12000)), 0.02,
                                      2.0);
    // No decay and full sustain: the zone's own decay and sustain settings are not read, so the
    // level holds until release.
    return Adsr(player, attack, 0, 1, release);
}

// Fills one source per key and leaves null where nothing plays. The result is a pattern to copy
// from, not a map to play.
std::shared_ptr<KeymapMixer> KeyMap(const Sf2File& bank, int bankNumber, int program) {
    auto map = std::make_shared<KeymapMixer>();
    for (int key = 0; key < 128; ++key) {
        int instrument = InstrumentAt(bank, bankNumber, program, key);
        // Outside bank 0, a key the program does not cover is looked up in program 0 of the same
        // bank. Bank 0 has no such fallback.
        if (instrument < 0 && bankNumber != 0) instrument = InstrumentAt(bank, bankNumber, 0, key);
        if (instrument < 0) continue;
        for (const Sf2Zone& zone : bank.Instruments[static_cast<std::size_t>(instrument)].Zones) {
            // Zones are picked as if each note had velocity 100, so a zone for 0 to 90 is never
            // chosen. The first match ends the search even if ZoneSource returns null for it,
            // which leaves the key silent.
            if (key < zone.LoKey() || key > zone.HiKey() || 100 < zone.LoVel() || 100 > zone.HiVel()) continue;
            map->Sources[static_cast<std::size_t>(key)] = ZoneSource(bank, zone);
            break;
        }
    }
    return map;
}

}  // namespace

Groups Sf2Groups(const Sf2File& bank, const MidiFile& file) {
    const auto programs = FirstPrograms(file);
    Groups groups;
    for (int ch = 0; ch < 16; ++ch) {
        // SoundFonts keep their drum kits in bank 128; the kit is always program 0 here, whatever
        // the channel selects.
        const int bankNumber = ch == kPercussionChannel ? 128 : 0;
        const int program = ch == kPercussionChannel ? 0 : programs[static_cast<std::size_t>(ch)];
        // One key map per channel, copied into each voice: the players hold
        // the bank's pool, not copies of the samples.
        auto prototype = KeyMap(bank, bankNumber, program);
        auto build = [prototype] {
            auto map = std::make_shared<KeymapMixer>();
            for (std::size_t k = 0; k < 128; ++k) {
                // ZoneSource returns either null or an AdsrEnvelope, so a failed cast means a
                // silent key.
                const auto* env = dynamic_cast<const AdsrEnvelope*>(prototype->Sources[k].get());
                if (!env) continue;
                // Copying the envelope copies only the pointer to its player. Unless the lines
                // below replace it, all voices would move one shared playing position. A new kind
                // of player in ZoneSource therefore needs its own branch here.
                auto copy = std::make_shared<AdsrEnvelope>(*env);
                if (auto* loop = dynamic_cast<const ContinuousSampleGenerator*>(env->Source.get()))
                    copy->Source = std::make_shared<ContinuousSampleGenerator>(*loop);
                else if (auto* once = dynamic_cast<const OneshotSampleGenerator*>(env->Source.get()))
                    copy->Source = std::make_shared<OneshotSampleGenerator>(*once);
                map->Sources[k] = copy;
            }
            return std::make_shared<MidiVoice>(map);
        };
        groups.push_back(Group(build, 12, MidiChannels::Of(ch)));
    }
    return groups;
}

Groups SfzGroups(const File::Sfz::SfzFile& sfz, const std::filesystem::path& folder) {
    // Caches decoded files by the name as the region writes it, so regions that name the same
    // sample read it once.
    std::map<std::string, std::shared_ptr<const File::Wave::WaveFile>> waves;
    auto wave = [&](const std::string& name) {
        auto& slot = waves[name];
        if (!slot) {
            std::string relative = name;
            // SFZ files often use backslashes, which are not path separators on every platform.
            std::replace(relative.begin(), relative.end(), '\\', '/');
            const auto path = folder / relative;
            IO::ByteStream stream(Systemf::ReadFileBytes(path));
            // Only the decoding is wrapped, to put the path in front of its message; an exception
            // from ReadFileBytes passes through unchanged.
            try {
                slot = std::make_shared<File::Wave::WaveFile>(stream);
            } catch (const std::exception& e) {
                throw std::runtime_error(path.string() + ": " + e.what());
            }
        }
        return slot;
    };
    Groups groups;
    for (const auto& region : sfz.Regions) {
        auto w = wave(region.sample);
        // Such a region gets no group, and the test also guards the division by the channel count
        // below.
        if (w->Channels == 0 || w->Samples.empty()) continue;
        // One pool per region, shared by all the players its voices create.
        auto samples = std::make_shared<const std::vector<double>>(w->Samples);
        // Samples are interleaved, so 88200 values in two channels make 44100 frames; the
        // positions below count frames.
        const int frames = static_cast<int>(w->Samples.size() / w->Channels);
        // Everything is captured by value because the delegate is called long after this loop has
        // moved on.
        auto source = [region, samples, frames, w]() -> ComponentPtr {
            auto setUp = [&](SampleGenerator& s) {
                s.Samples = samples;
                s.Channels = w->Channels;
                // Start has to be set first, as it is the lower bound for End. An offset of 5000
                // in a file of 3000 frames gives 3000 for both, an empty range rather than a read
                // past the end.
                s.Start = std::clamp(region.offset, 0, frames);
                s.End = region.endSet ? std::clamp(region.end, s.Start, frames) : frames;
                s.Rate = w->SamplePerSec;
                s.KeyCenter = region.pitchKeycenter;
                s.Transpose = region.transpose;
                s.Tune = std::clamp<int>(region.tune, -128, 127);
                s.Level = region.volume;
                // Key tracking is reduced to on or off: any value but 0 turns it on.
                s.KeyTrack = region.pitchKeytrack != 0;
            };
            ComponentPtr player;
            if (region.loopMode == File::Sfz::SfzLoopMode::loop_continuous ||
                region.loopMode == File::Sfz::SfzLoopMode::loop_sustain) {
                auto looped = std::make_shared<ContinuousSampleGenerator>();
                setUp(*looped);
                looped->LoopStart = std::clamp(region.loopStart, looped->Start, looped->End);
                looped->LoopEnd = region.loopEndSet ? std::clamp(region.loopEnd, looped->LoopStart, looped->End)
                                                    : looped->End;
                looped->UseSustain = region.loopMode == File::Sfz::SfzLoopMode::loop_sustain;
                // An empty loop is widened back to the start of the sample. With Start 0,
                // loopStart 900 and loopEnd 400, LoopEnd is first raised to 900, then LoopStart
                // drops to 0, so frames 0 to 900 repeat.
                if (looped->LoopEnd <= looped->LoopStart) looped->LoopStart = looped->Start;
                player = looped;
            } else {
                auto once = std::make_shared<OneshotSampleGenerator>();
                setUp(*once);
                // A count of 0 still plays the sample once.
                once->Count = std::max(1, region.count);
                once->IgnoreNoteOff = region.loopMode == File::Sfz::SfzLoopMode::one_shot;
                player = once;
            }
            // SFZ gives sustain in percent, the envelope wants a level: 50 becomes 0.5. The
            // release is held to at least 20 ms.
            return Adsr(player, region.ampegAttack, region.ampegDecay, region.ampegSustain / 100,
                        std::max(0.02f, region.ampegRelease));
        };
        auto build = [region, source] {
            auto map = std::make_shared<KeymapMixer>();
            // Each key calls source() for a player and envelope of its own. The upper key is
            // inclusive, and keys above 127 are left out.
            for (int key = region.lokey; key <= region.hikey && key < 128; ++key)
                map->Sources[static_cast<std::size_t>(key)] = source();
            return std::make_shared<MidiVoice>(map);
        };
        MidiChannel channels = 0;
        // SFZ numbers channels from 1 and the mask from 0, so lochan and hichan of 10 select
        // channel 9. A range outside 1 to 16 leaves the mask empty.
        for (int ch = std::max(1, static_cast<int>(region.lochan)); ch <= std::min(16, static_cast<int>(region.hichan));
             ++ch)
            channels |= MidiChannels::Of(ch - 1);
        auto group = Group(build, 12, channels);
        groups.push_back(group);
    }
    return groups;
}

}  // namespace Dozud::Synth::Instruments
