/*
 * Holds one play as plain data, with a member table for JSON and comparison field by field.
 */
#pragma once
// One entry of a piece's ranking ("ClAppMidiRecordList"): a user's play.

#include <cstdint>
#include <optional>
#include <string>

#include "storage/JsonMembers.h"

namespace Lumavell::Storage::Protos::Api {

struct MidiRecordProto {
    std::string userName;
    std::string userAvatarUrl;
    std::string grade;
    std::int32_t score = 0;
    std::int32_t combo = 0;
    std::int32_t perfectCount = 0;
    std::int32_t greatCount = 0;
    std::int32_t goodCount = 0;
    std::int32_t badCount = 0;
    std::int32_t missCount = 0;
    double performance = 0;
    double accuracy = 0;  // a fraction: 0.95 is shown as 95.00 %
    // Optional, so that an absent value stays distinct from false.
    std::optional<bool> withdrew;

    // A field added above must be named here too, or it takes no part in the JSON conversion.
    JSONF_MEMBERS(MidiRecordProto, userName, userAvatarUrl, grade, score, combo, perfectCount, greatCount, goodCount,
                  badCount, missCount, performance, accuracy, withdrew)

    bool operator==(const MidiRecordProto&) const = default;
};

}  // namespace Lumavell::Storage::Protos::Api
