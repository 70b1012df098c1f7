#pragma once
// The splash level (level 0): the version, then each splash group fading in,
// held, and cross-fading into the next; after the last it loads the
// song-selection level.

#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Node.h"

namespace Lumavell::Levels {

class WelcomeLevelScheduler final : public Engine::Behaviour {
public:
    WelcomeLevelScheduler(Engine::Application& app, std::string version);

    static void Register(Engine::Application& app, std::string version);

    void Start() override;

    Engine::Node* versionText = nullptr;
    std::vector<Engine::Node*> splashGroups;

private:
    Engine::Application& app_;
    std::string version_;
};

}  // namespace Lumavell::Levels
