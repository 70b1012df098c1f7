#pragma once
// Per-piece track configuration: for each note sequence whether the player
// plays it, whether it is heard, and which General MIDI program its channel
// uses. All pieces' configurations live in one record saved under
// "V1_MIDI_SYNTH_CONFIGS", keyed by the Base64 SHA-256 of the MIDI file's
// bytes, so the same file finds its configuration whatever it is called.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "music/NoteSequenceCollection.h"
#include "storage/JsonMembers.h"
#include "storage/SettingRanges.h"

namespace Lumavell::Storage::Protos::Json::V1 {

struct MidiSynthConfigsProto;

struct MidiSynthConfigProto {
    struct SequenceConfigProto {
        std::int32_t sequenceIndex = 0;  // position in the collection's sequences
        std::int32_t track = 0;
        std::int32_t trackGroup = 0;
        std::int32_t channel = 0;  // also the synthesizer channel it plays on
        std::int32_t channelGroup = 0;
        std::int32_t program = 0;          // as in the file
        std::int32_t programOverride = 0;  // what the synthesizer uses, 0-127
        bool shouldUseInGame = false;      // the player plays it: its notes become blocks
        bool isMuted = false;

        JSONF_MEMBERS(SequenceConfigProto, sequenceIndex, track, trackGroup, channel, channelGroup, program,
                      programOverride, shouldUseInGame, isMuted)

        // sequenceIndex is also checked against the length of its list.
        static std::span<const SettingRange<SequenceConfigProto>> Ranges();
    };

    std::int32_t trackGroupCount = 0;
    std::int32_t channelGroupCount = 0;
    std::int32_t soloSequenceIndex = -1;  // played alone in the preview; -1 for none
    std::vector<SequenceConfigProto> sequenceStateList;

    // The stored configuration for the piece with key `sha256Hash` when it has
    // one entry per sequence of `collection`; otherwise a default (first
    // sequence to the player, everything audible, the file's programs), with
    // the reason logged. Nothing is stored: the caller enters the record into
    // `configs` (the configuration page does when it is left).
    static MidiSynthConfigProto LoadOrCreateDefault(const MidiSynthConfigsProto& configs,
                                                    const Dozud::V3::NoteSequenceCollection& collection,
                                                    const std::string& sha256Hash);

    static MidiSynthConfigProto CreateDefault(const Dozud::V3::NoteSequenceCollection& collection);

    // soloSequenceIndex is also checked against the length of the list.
    static std::span<const SettingRange<MidiSynthConfigProto>> Ranges();
    // The first value that cannot be used, described; empty when all can.
    std::string FirstProblem() const;

    JSONF_MEMBERS(MidiSynthConfigProto, trackGroupCount, channelGroupCount, soloSequenceIndex, sequenceStateList)
};

using SequenceConfigProto = MidiSynthConfigProto::SequenceConfigProto;

struct MidiSynthConfigsProto {
    std::map<std::string, MidiSynthConfigProto> synthConfigDict;

    static MidiSynthConfigsProto CreateDefault();

    JSONF_MEMBERS(MidiSynthConfigsProto, synthConfigDict)
};

// A piece's configuration with a value that cannot be used (a channel beyond
// 15, a sequence the list does not have) is dropped, so that piece plays with
// its default configuration again; one hint for each.
std::vector<std::string> ValidateSettings(MidiSynthConfigsProto& configs);

}  // namespace Lumavell::Storage::Protos::Json::V1
