#pragma once

#include <cstdint>

#include "gameplay/BlockType.h"
#include "music/NoteSequenceCollection.h"

namespace Lumavell::Levels::Gameplay {

using Note = Dozud::V3::NoteSequenceCollection::Note;
using Sequence = Dozud::V3::NoteSequenceCollection::Sequence;

// One chart entry. The note belongs to the piece's collection, which outlives
// the chart; `prev` links by position in the chart so the list may grow.
struct BlockInfo {
    const Note* note = nullptr;
    std::int32_t batch = 0;
    std::int32_t lane = 0;
    float x = 0;                   // lane centre, or nearer the finger's last x under the speed limit
    std::int32_t touchIndex = -1;  // virtual finger; -1 until assigned
    BlockType type = BlockType::SHORT;
    std::int32_t prev = -1;  // chart position of the same finger's previous block, -1 when it was free
};

}  // namespace Lumavell::Levels::Gameplay
