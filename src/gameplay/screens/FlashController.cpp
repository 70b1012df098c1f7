/*
 * Fades a node's group alpha at a rate that itself changes: Update takes rate times dt off alpha,
 * then adds the drift to the rate. At zero it goes idle until Dim or Sustain clears isFinished.
 */
#include "gameplay/screens/FlashController.h"

namespace Lumavell::Levels::Gameplay {

FlashController::FlashController(Engine::Node& flashNode) : node_(flashNode) { node_.AddGroup().alpha = 0; }

void FlashController::Dim(float alpha) {
    node_.group->alpha = alpha;
    currentDimRate = dimRate;
    isFinished = false;
}

void FlashController::Sustain() {
    currentDimRate = dimRate;
    isFinished = false;
}

void FlashController::Update(float dt) {
    if (isFinished) return;
    float& alpha = node_.group->alpha;
    if (alpha > 0) {
        alpha -= currentDimRate * dt;
        currentDimRate += dimRateDrift * dt;
    }
    // The negated test also ends the flash when alpha is not a number.
    if (!(alpha > 0)) {
        alpha = 0;
        isFinished = true;
    }
}

float FlashController::Alpha() const { return node_.group->alpha; }

}  // namespace Lumavell::Levels::Gameplay
