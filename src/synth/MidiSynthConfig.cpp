/*
 * Supplies the synthesizer settings for a song's note sequences. LoadOrCreateDefault looks up a
 * stored configuration by hash and returns a copy if it fits the collection; otherwise it logs the
 * reason and lets CreateDefault build one from the sequences. The configurations passed in are not
 * changed, so a caller that wants to keep a default must store it.
 */
#include "synth/MidiSynthConfig.h"

#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Storage::Protos::Json::V1 {

MidiSynthConfigsProto MidiSynthConfigsProto::CreateDefault() { return {}; }

MidiSynthConfigProto MidiSynthConfigProto::CreateDefault(const Dozud::V3::NoteSequenceCollection& collection) {
    MidiSynthConfigProto config;
    config.trackGroupCount = static_cast<std::int32_t>(collection.trackGroups.size());
    config.channelGroupCount = static_cast<std::int32_t>(collection.channelGroups.size());
    // Not a valid list index, so no sequence is selected.
    config.soloSequenceIndex = -1;
    config.sequenceStateList.reserve(collection.sequences.size());
    for (std::size_t i = 0; i < collection.sequences.size(); ++i) {
        const auto& sequence = collection.sequences[i];
        SequenceConfigProto entry;
        entry.sequenceIndex = static_cast<std::int32_t>(i);
        entry.track = sequence.track;
        entry.trackGroup = sequence.trackGroup;
        entry.channel = sequence.channel;
        entry.channelGroup = sequence.channelGroup;
        entry.program = sequence.program;
        // Starts equal to the sequence's own program, so the default changes no sound.
        entry.programOverride = sequence.program;
        // Just the first sequence is marked; an empty collection yields an empty list.
        entry.shouldUseInGame = i == 0;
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
        reason = Systemf::Format("Assertion failed, expecting {0} but got {1}", collection.sequences.size(),
                                 found->second.sequenceStateList.size());
    } else {
        return found->second;
    }
    Systemf::Log::Info("Cannot find synth config, generate default\n" + reason);
    return CreateDefault(collection);
}

}  // namespace Lumavell::Storage::Protos::Json::V1
