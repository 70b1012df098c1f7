#pragma once
// The gameplay and result levels of a run, registered with what each is
// given from the application state: the chosen piece, the live settings and
// the last play's results, which they write back.
//
//   Levels::GameLevels levels(scheduler, audio.get());
//   levels.Register(app);
//   levels.autoplay = true;   // the next play plays itself
//   levels.catalogue = &services.catalogue();   // Next and Random on the result screen

#include <functional>

#include "app/GameScheduler.h"
#include "app/songselect/SongCatalogue.h"
#include "engine/Application.h"
#include "engine/AudioOutput.h"
#include "gameplay/screens/GameplayContext.h"
#include "net/TrialOutbox.h"

namespace Lumavell::Levels {

struct GameLevels {
    GameLevels(GameScheduler& s, Engine::AudioOutput* output) : scheduler(s), audio(output) {}

    GameScheduler& scheduler;
    Engine::AudioOutput* audio = nullptr;
    bool autoplay = false;
    // Where the result screen's Next and Random find their pieces; none
    // leaves them doing nothing. Must outlive the levels.
    SongSelect::SongCatalogue* catalogue = nullptr;
    Gameplay::PlayResult lastResult;
    bool playEnded = false;  // a play ran to its end (not restarted or stopped)
    // Where the plays to upload are kept until the service has them; none
    // uploads nothing.
    Net::TrialOutbox* outbox = nullptr;
    // Each play that ran to its end, after the application state has it
    // (and the outbox, so a play announced is a play kept).
    std::function<void(const Gameplay::PlayResult&)> onPlayEnded;

    Gameplay::GameplayContext MakeContext();
    // Levels 2 and 3. The object must outlive the application's levels.
    void Register(Engine::Application& app);
};

}  // namespace Lumavell::Levels
