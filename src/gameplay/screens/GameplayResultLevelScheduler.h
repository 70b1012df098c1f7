#pragma once
// The result level: the last play's score, grade, counts and timing figures,
// with a picture for the grade, and the way back (menu) or into the same
// piece again, or into the catalogue's next or a random piece. The feedback
// buttons belong to the network and are not shown yet.

#include <memory>
#include <span>
#include <string>

#include "engine/Application.h"
#include "engine/Behaviour.h"
#include "engine/Node.h"
#include "engine/Texture.h"
#include "gameplay/screens/GameplayContext.h"
#include "gameplay/screens/ResultTexts.h"
#include "synth/Sf2Synth.h"

namespace Lumavell::Levels {

class GameplayResultLevelScheduler final : public Engine::Behaviour {
public:
    struct Cutoff {
        std::string grade;
        float cutoff = 0;
        std::shared_ptr<Engine::Texture> sprite;
    };

    GameplayResultLevelScheduler(Engine::Application& app, Gameplay::GameplayContext context);
    ~GameplayResultLevelScheduler() override;
    GameplayResultLevelScheduler(const GameplayResultLevelScheduler&) = delete;
    GameplayResultLevelScheduler& operator=(const GameplayResultLevelScheduler&) = delete;

    static void Register(Engine::Application& app, std::function<Gameplay::GameplayContext()> makeContext);

    void Start() override;
    void Update(float dt) override;

    void OnMenuButtonClicked();
    void OnAgainButtonClicked();
    // Nothing happens when the context offers no such piece; a piece that
    // cannot be read is logged (and shown in the error banner) and the
    // screen stays.
    void OnNextButtonClicked();
    void OnRandomButtonClicked();

    // The first grade whose cutoff is at or below the accuracy.
    const Cutoff& GetGrade(float accuracy) const;

    std::vector<Cutoff> gradeCutoffs;

private:
    void Build();
    void BuildLatencyOffer(Engine::Node& panel, const Gameplay::LatencySuggestion& suggestion);
    void PlayArrivalSound();
    void LoadMidiAndPlay(const std::function<bool()>& choosePiece);
    void Leave(int level);

    Engine::Application& app_;
    Gameplay::GameplayContext ctx_;
    bool leaving_ = false;
    float time_ = 0;
    Engine::Node* gradeText_ = nullptr;
    Engine::Node* character_ = nullptr;
    // The arrival chime: a few voices of the game's SoundFont.
    std::unique_ptr<Dozud::V3::Sf2Synth> chime_;
    float chimeOff_ = -1;
};

}  // namespace Lumavell::Levels
