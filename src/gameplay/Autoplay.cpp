#include "gameplay/Autoplay.h"

#include <limits>

namespace Lumavell::Levels::Gameplay {

AutoplayPlayer::AutoplayPlayer(OneOnlyGameplayManagerV2& gameplayManager, ScoringManager& scoringManager)
    : manager(gameplayManager), scoring(scoringManager) {
    scoring.shouldUploadTrial = false;
}

void AutoplayPlayer::Play() {
    // Not through FindBestNote: the player picks exactly the block that is due,
    // never a neighbour whose image happens to be nearer.
    scoring.shouldUploadTrial = false;
    for (std::int32_t i = 0; i < manager.BlockCount();) {
        const Block& block = manager.BlockAt(i);
        if (block.holdingFingerId != -1 || manager.GetOffsetInSeconds(static_cast<float>(block.note->start)) > 0) {
            ++i;
            continue;
        }
        const std::int32_t fingerId = nextFingerId;
        nextFingerId = nextFingerId == std::numeric_limits<std::int32_t>::max() ? FINGER_ID_START : nextFingerId + 1;
        // Touching frees the block (unless long), moving another into position i.
        manager.TouchBlockAt(i, fingerId, block.x);
    }
}

}  // namespace Lumavell::Levels::Gameplay
