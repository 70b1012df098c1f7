/*
 * Keeps the scheduler's ties to its surroundings in order: the static instance, the application's
 * unload event, and the credentials shared between threads. It also resets the selection and
 * results between plays.
 */
#include "app/GameScheduler.h"

#include <utility>

namespace Lumavell::Levels {

GameScheduler* GameScheduler::instance = nullptr;

GameScheduler::GameScheduler() {
    if (instance == nullptr) instance = this;
}

GameScheduler::~GameScheduler() {
    // The handler captures this, so it must be gone before the object is.
    if (app_ != nullptr) app_->onLevelUnloaded.Unsubscribe(unloadSubscription_);
    if (instance == this) instance = nullptr;
}

void GameScheduler::Attach(Engine::Application& app) {
    // Attaching again first drops the old subscription, so one unload is not handled twice.
    if (app_ != nullptr) app_->onLevelUnloaded.Unsubscribe(unloadSubscription_);
    app_ = &app;
    unloadSubscription_ = app.onLevelUnloaded.Subscribe([this](int) { OnLevelUnloaded(); });
}

void GameScheduler::Start() {
    if (!IsInstance() && app_ != nullptr) app_->Remove(*this);
}

Credentials GameScheduler::GetCredentials() const {
    // Returning a copy keeps the three fields consistent after the lock is released.
    std::lock_guard lock(credentialsMutex_);
    return credentials_;
}

void GameScheduler::SetCredentials(Credentials credentials) {
    std::lock_guard lock(credentialsMutex_);
    credentials_ = std::move(credentials);
}

void GameScheduler::ClearSelection() {
    backgroundTexture.reset();
    midiId.clear();
    midiFile.reset();
    noteSequenceCollection.reset();
    title.clear();
    subtitle.clear();
}

void GameScheduler::ClearResults() {
    perfectCount = greatCount = goodCount = badCount = missCount = maxComboCount = score = 0;
    accuracy = 0;
    earlyCount = lateCount = 0;
    // Zero is a possible average, so NaN marks that there is none.
    offsetAverage = std::numeric_limits<float>::quiet_NaN();
    offsetStd = 0;
}

}  // namespace Lumavell::Levels
