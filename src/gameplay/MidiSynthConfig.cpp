/*
 * Checks, builds and looks up the track settings of a piece. Stored settings pass through
 * ValidateSettings, which drops each record that FirstProblem objects to. LoadOrCreateDefault
 * returns the record of a piece if it still fits that piece's sequences, and otherwise falls back
 * on CreateDefault. The range tables hold the fixed limits, while limits that depend on the number
 * of sequences are tested in FirstProblem, so both paths apply the same rules.
 */
#include "gameplay/MidiSynthConfig.h"

#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Storage::Protos::Json::V1 {

namespace {

// A Standard MIDI File has at most 65535 tracks, 16 channels and 128 programs.
constexpr double MAX_TRACK = 65535;
// Counting every combination of track, channel and program as its own sequence gives 134,215,680,
// which still fits the 32-bit index fields.
constexpr double MAX_SEQUENCE_INDEX = 65535.0 * 16 * 128;

// The two bool fields have no row, as either value can be used. A number field added to the struct
// goes unchecked until it gets a row here.
constexpr SettingRange<SequenceConfigProto> SEQUENCE_RANGES[] = {
    {"sequenceIndex", &SequenceConfigProto::sequenceIndex, 0, MAX_SEQUENCE_INDEX},
    {"track", &SequenceConfigProto::track, 0, MAX_TRACK},
    {"trackGroup", &SequenceConfigProto::trackGroup, 0, MAX_TRACK},
    {"channel", &SequenceConfigProto::channel, 0, 15},
    {"channelGroup", &SequenceConfigProto::channelGroup, 0, 15},
    {"program", &SequenceConfigProto::program, 0, 127},
    {"programOverride", &SequenceConfigProto::programOverride, 0, 127},
};

// A count can be one more than the highest index: groups 0 to 65535 make 65536, and channels 0 to
// 15 make 16.
constexpr SettingRange<MidiSynthConfigProto> CONFIG_RANGES[] = {
    {"trackGroupCount", &MidiSynthConfigProto::trackGroupCount, 0, MAX_TRACK + 1},
    {"channelGroupCount", &MidiSynthConfigProto::channelGroupCount, 0, 16},
    {"soloSequenceIndex", &MidiSynthConfigProto::soloSequenceIndex, -1, MAX_SEQUENCE_INDEX},
};

// Hints name a piece by the start of its key.
constexpr std::size_t KEY_SHOWN = 12;

}  // namespace

// An empty dictionary is enough, since LoadOrCreateDefault makes up the record of a piece it does
// not find.
MidiSynthConfigsProto MidiSynthConfigsProto::CreateDefault() { return {}; }

std::span<const SettingRange<SequenceConfigProto>> SequenceConfigProto::Ranges() { return SEQUENCE_RANGES; }
std::span<const SettingRange<MidiSynthConfigProto>> MidiSynthConfigProto::Ranges() { return CONFIG_RANGES; }

std::string MidiSynthConfigProto::FirstProblem() const {
    std::string problem = FirstOutOfRange(*this, Ranges());
    if (!problem.empty()) return problem;
    // Signed on purpose: compared with an unsigned size, a solo index of -1 would turn into a huge
    // number and be refused. With 3 sequences, -1 to 2 pass and 3 fails; with an empty list only
    // -1 passes.
    const auto count = static_cast<std::int64_t>(sequenceStateList.size());
    if (soloSequenceIndex >= count) {
        return Systemf::Format("soloSequenceIndex {0} is not among the {1} sequences", soloSequenceIndex, count);
    }
    for (const SequenceConfigProto& entry : sequenceStateList) {
        problem = FirstOutOfRange(entry, SequenceConfigProto::Ranges());
        if (!problem.empty()) return problem;
        // Only the upper end is left to test here, because the range table has already refused
        // negative values.
        if (entry.sequenceIndex >= count) {
            return Systemf::Format("sequenceIndex {0} is not among the {1} sequences", entry.sequenceIndex, count);
        }
    }
    return {};
}

std::vector<std::string> ValidateSettings(MidiSynthConfigsProto& configs) {
    std::vector<std::string> hints;
    for (auto it = configs.synthConfigDict.begin(); it != configs.synthConfigDict.end();) {
        const std::string problem = it->second.FirstProblem();
        if (problem.empty()) {
            ++it;
            continue;
        }
        // The hint quotes the key, so it has to be built before erase destroys the entry.
        hints.push_back("Track configuration " + QuotedSetting(it->first, KEY_SHOWN) + ": " + problem +
                        ": using the piece's default");
        it = configs.synthConfigDict.erase(it);
    }
    return hints;
}

MidiSynthConfigProto MidiSynthConfigProto::CreateDefault(const Dozud::V3::NoteSequenceCollection& collection) {
    MidiSynthConfigProto config;
    config.trackGroupCount = static_cast<std::int32_t>(collection.trackGroups.size());
    config.channelGroupCount = static_cast<std::int32_t>(collection.channelGroups.size());
    config.soloSequenceIndex = -1;
    config.sequenceStateList.reserve(collection.sequences.size());
    // The player starts on the sequence with the most notes (the first of
    // equals): sequence 0 is often a few notes of a setup track. Percussion
    // (channel 10) is taken only when nothing else has notes.
    std::size_t played = 0;
    auto better = [&](std::size_t i) {
        const auto& a = collection.sequences[i];
        const auto& b = collection.sequences[played];
        const bool aDrums = a.channel == 9, bDrums = b.channel == 9;
        if (aDrums != bDrums) return !aDrums && !a.notes.empty();
        return a.notes.size() > b.notes.size();
    };
    // Starts at 1 because sequence 0 is the first candidate. For an empty collection the body does
    // not run, so nothing is read at index 0.
    for (std::size_t i = 1; i < collection.sequences.size(); ++i)
        if (better(i)) played = i;
    for (std::size_t i = 0; i < collection.sequences.size(); ++i) {
        const auto& sequence = collection.sequences[i];
        SequenceConfigProto entry;
        entry.sequenceIndex = static_cast<std::int32_t>(i);
        entry.track = sequence.track;
        entry.trackGroup = sequence.trackGroup;
        entry.channel = sequence.channel;
        entry.channelGroup = sequence.channelGroup;
        entry.program = sequence.program;
        entry.programOverride = sequence.program;
        entry.shouldUseInGame = i == played;
        entry.isMuted = false;
        config.sequenceStateList.push_back(entry);
    }
    return config;
}

MidiSynthConfigProto MidiSynthConfigProto::LoadOrCreateDefault(const MidiSynthConfigsProto& configs,
                                                               const Dozud::V3::NoteSequenceCollection& collection,
                                                               const std::string& sha256Hash) {
    std::string reason;
    const auto found = configs.synthConfigDict.find(sha256Hash);
    if (found == configs.synthConfigDict.end()) {
        reason = "No configuration is stored under the key " + sha256Hash;
    } else if (found->second.sequenceStateList.size() != collection.sequences.size()) {
        // With a different count the entries no longer line up with the piece's sequences. Once
        // the counts are equal, FirstProblem's check against the record's own list also keeps the
        // indexes within the collection.
        reason = Systemf::Format("Assertion failed, expecting {0} but got {1}", collection.sequences.size(),
                                 found->second.sequenceStateList.size());
    } else if (std::string problem = found->second.FirstProblem(); !problem.empty()) {
        // Not checked when it was loaded (a page or a test put it there).
        reason = problem;
    } else {
        return found->second;
    }
    Systemf::Log::Info("Cannot find synth config, generate default\n" + reason);
    return CreateDefault(collection);
}

}  // namespace Lumavell::Storage::Protos::Json::V1
