/*
 * Finds out why a piece would give the player no blocks, testing the causes from the player's
 * choice of tracks down to the file itself, and words the first that fits.
 */
#include "gameplay/NothingToPlay.h"

#include "toolkit/Format.h"

namespace Lumavell::Levels::Gameplay {

std::string NothingToPlayReason(const Dozud::V3::NoteSequenceCollection& collection,
                                std::span<const Sequence* const> gameSequences, const PlayerText& text) {
    for (const Sequence* sequence : gameSequences) {
        if (sequence != nullptr && !sequence->notes.empty()) return {};
    }
    // Notes exist somewhere in the piece, so the choice of tracks is the cause.
    if (collection.noteCount > 0) return ShownText(text, "None of the tracks chosen to play has notes.");
    if (collection.file != nullptr && collection.file->strayStatusOffset >= 0) {
        return Systemf::Format(
            ShownText(text, "The file's notes could not be read: a stray system byte at byte {0} ends it."),
            collection.file->strayStatusOffset);
    }
    return ShownText(text, "This piece has no notes.");
}

}  // namespace Lumavell::Levels::Gameplay
