#include "gameplay/Autoplay.h"

#include <limits>

namespace Lumavell::Levels::Gameplay {

AutoplayPlayer::AutoplayPlayer(OneOnlyGameplayManagerV2& gameplayManager, ScoringManager& scoringManager)
    : manager_(gameplayManager), scoring_(scoringManager) {
    scoring_.shouldUploadTrial = false;
}

void AutoplayPlayer::Play() {
    // Not through FindBestNote: the player picks exactly the block that is due,
    // never a neighbour whose image happens to be nearer.
    scoring_.shouldUploadTrial = false;
    for (std::int32_t i = 0; i < manager_.BlockCount();) {
        const Block& block = manager_.BlockAt(i);
        if (block.holdingFingerId != -1 || manager_.GetOffsetInSeconds(static_cast<float>(block.note->start)) > 0) {
            ++i;
            continue;
        }
        const std::int32_t fingerId = nextFingerId_;
        nextFingerId_ = nextFingerId_ == std::numeric_limits<std::int32_t>::max() ? FINGER_ID_START : nextFingerId_ + 1;
        // Touching frees the block (unless long), moving another into position i.
        manager_.TouchBlockAt(i, fingerId, block.x);
    }
}

}  // namespace Lumavell::Levels::Gameplay
