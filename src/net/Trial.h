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

}  // namespace Lumavell::Net
