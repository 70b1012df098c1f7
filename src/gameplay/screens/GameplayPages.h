#pragma once
// The pages over the play: the ready page with its "Ready?" animation and
// the settings button, the configuration page (built when first opened, so
// it shows the record as the level start left it) and the pause page with
// Resume, Restart and Stop. The pages fade in and out; Step runs the fades.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Dropdown.h"
#include "engine/Node.h"
#include "gameplay/GameplayConfigProto.h"
#include "gameplay/screens/FrameTween.h"
#include "gameplay/screens/GameplayConfigPageScheduler.h"

namespace Lumavell::Levels::Gameplay {

class GameplayPages {
public:
    inline static const std::string READY_TEXT = "Ready?";
    inline static const std::string GO_TEXT =
        "\xE2\x99\xA9\xE3\x83\xBD(\xE3\x83\xBB\xCF\x89\xE3\x83\xBB\xE3\x83\xBD*)\xE2\x99\xAC";

    struct Actions {
        std::function<void()> openConfig, resume, restart, stop;
        // From the ready page of a piece with nothing to play.
        std::function<void()> back;
        // The ready page's choices: a difficulty preset (its value), the
        // sequence the player plays (its index in the piece).
        std::function<void(int)> chooseDifficulty, chooseTrack;
    };

    // Builds the three pages under `root`, hidden.
    GameplayPages(Engine::Node& root, Actions actions);

    void SetReadyTip(std::string text);
    // The difficulty and track choices of the ready page: `tracks` names the
    // sequences that have notes, `trackSequences` their indices.
    void SetChoices(int difficulty, const std::vector<std::string>& tracks, const std::vector<int>& trackSequences,
                    int chosenSequence);
    // The level could not start: the ready page stays, without its text.
    void ShowStartFailure();
    // The piece has nothing to play: the ready page stays with the title
    // "Nothing to play", the reason and a Back button.
    void ShowNothingToPlay(const std::string& reason);
    // Plays the ready animation from its start.
    void StartReadyAnimation();
    bool ReadyRunning() const { return readyRunning_; }
    // Advances the ready animation; true once it has played to its end.
    bool StepReady(float dt);
    void HideReady();

    bool ConfigOpen() const;
    // Shows the configuration page over `config` (the live record) and stops
    // the ready animation, so the game does not start.
    void OpenConfig(Storage::Protos::Json::V1::GameplayConfigProto& config, std::function<void()> onBack,
                    std::function<void()> onUndo, std::function<void()> onCalibrate = {});
    // The configuration page steps aside for the calibration page and comes
    // back showing the record as it is then.
    void SetConfigShown(bool shown);
    GameplayConfigPageScheduler* ConfigPage() const { return configPage_.get(); }

    void ShowPause();
    void FadeOutPause();
    void HidePause();

    // Runs the fades; true when the pause page's fade ended in this step.
    bool Step(float dt);

private:
    Actions actions_;
    Engine::Node* readyPage_ = nullptr;
    Engine::Node* readyText_ = nullptr;
    Engine::Node* readyTip_ = nullptr;
    Engine::Node* backButton_ = nullptr;
    Engine::Node* choices_ = nullptr;
    Engine::Dropdown* difficultyChoice_ = nullptr;
    Engine::Dropdown* trackChoice_ = nullptr;
    std::vector<int> trackSequences_;
    Engine::Node* configPageNode_ = nullptr;
    Engine::Node* pausePage_ = nullptr;
    std::unique_ptr<GameplayConfigPageScheduler> configPage_;

    bool readyRunning_ = false;
    float readyTime_ = 0;
    bool readyTextSwapped_ = false;
    FrameTween readyPageAlpha_, configPageAlpha_, pausePageAlpha_;
};

}  // namespace Lumavell::Levels::Gameplay
