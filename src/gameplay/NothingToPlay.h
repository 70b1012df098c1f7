#pragma once
// A piece can hold nothing to play: no notes at all, notes the reader never
// reached (a stray system byte ends its reading), or only tracks without
// notes chosen for the player. Such a play would end at once with an empty
// score; the level says why instead.

#include <span>
#include <string>

#include "gameplay/BlockInfo.h"
#include "gameplay/PlayerText.h"
#include "music/NoteSequenceCollection.h"

namespace Lumavell::Levels::Gameplay {

inline constexpr const char* NOTHING_TO_PLAY_TITLE = "Nothing to play";

// Why the player's sequences of this piece give no block, for the player;
// empty when they give some.
std::string NothingToPlayReason(const Dozud::V3::NoteSequenceCollection& collection,
                                std::span<const Sequence* const> gameSequences, const PlayerText& text = {});

}  // namespace Lumavell::Levels::Gameplay
