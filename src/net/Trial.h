#pragma once
// The result of one play as the service receives it: the argument object of
// "ClAppTrialUpload", written through its member table in this order.

#include <cstdint>
#include <string>

#include "storage/JsonMembers.h"

namespace Lumavell::Net {

struct Trial {
    bool withdrew = false;  // the player left before the end
    std::string hash;       // MD5 of the played MIDI file (MiscHelper)
    std::int32_t score = 0;
    std::int32_t combo = 0;  // greatest combo reached
    float accuracy = 0;
    std::int32_t duration = 0;  // play time in ms, truncated
    std::int32_t perfectCount = 0;
    std::int32_t greatCount = 0;
    std::int32_t goodCount = 0;
    std::int32_t badCount = 0;
    std::int32_t missCount = 0;
    std::int32_t version = 3;

    JSONF_MEMBERS(Trial, withdrew, hash, score, combo, accuracy, duration, perfectCount, greatCount, goodCount,
                  badCount, missCount, version)

    bool operator==(const Trial&) const = default;
};

// A trial as the outbox keeps and sends it: the members above, then one
// trailing member naming the play, so that a trial sent again (its answer
// was lost, or the game was killed before it could remove it) is stored by
// the service once.
struct TrialUpload : Trial {
    std::string playId;  // 32 lower-case hexadecimal digits, random per play

    JSONF_MEMBERS_WITH_BASE(TrialUpload, Trial, playId)

    bool operator==(const TrialUpload&) const = default;
};

}  // namespace Lumavell::Net
