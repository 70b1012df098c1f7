#pragma once
// The result level: the last play's score, grade, counts and timing figures,
// with a picture for the grade, and the way back (menu) or into the same
// piece again, or into the catalogue's next or a random piece (whose cover
// replaces this one's); and love and votes on the piece for the service,
// each shown pressed only once the service took it.

#include <cstdint>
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
    // The running result screen, or null (tests, walks).
    static GameplayResultLevelScheduler* Current() { return current_; }

    void Start() override;
    void Update(float dt) override;

    void OnMenuButtonClicked();
    void OnAgainButtonClicked();
    // Nothing happens when the context offers no such piece; a piece that
    // cannot be read is logged (and shown in the error banner) and the
    // screen stays.
    void OnNextButtonClicked();
    void OnRandomButtonClicked();
    // love = 1 - love, sent; pressed in loveColor once the service took a 1,
    // white once it took a 0. When it refuses, the error is logged and love
    // goes back to what the button shows, so the next press sends the
    // opposite of what the player sees.
    void OnLoveButtonClicked();
    // A vote of 1 or -1; the last one the service took is coloured, the other
    // button white.
    void OnUpButtonClicked();
    void OnDownButtonClicked();

    // The first grade whose cutoff is at or below the accuracy.
    const Cutoff& GetGrade(float accuracy) const;

    std::vector<Cutoff> gradeCutoffs;
    std::int32_t love = 0;
    Engine::Color loveColor = Engine::Color::Hex(0xFF5C8A);
    Engine::Color upColor = Engine::Color::Hex(0x7CFFB2);
    Engine::Color downColor = Engine::Color::Hex(0xFF9A5C);

    // How long Next and Random wait for the new piece's cover before the
    // play starts without it (a cached cover takes a few milliseconds).
    static constexpr float COVER_WAIT_SECONDS = 1.5f;
    static inline const std::string LOG_IN_TEXT = "Log in from the Menu to love or vote";

private:
    void Build();
    void BuildLatencyOffer(Engine::Node& panel, const Gameplay::LatencySuggestion& suggestion);
    void PlayArrivalSound();
    void BuildFeedback(Engine::Node& panel);
    void LoadMidiAndPlay(const std::function<bool()>& choosePiece);
    void ShowCover(const std::shared_ptr<Engine::Texture>& cover);
    // Whether the press may go to the service; says what to do when not.
    bool MaySendFeedback();
    void SendFeedback(const std::string& action, std::int32_t value, std::function<void()> onTaken,
                      std::function<void()> onRefused = {});
    void Leave(int level);

    static inline GameplayResultLevelScheduler* current_ = nullptr;
    Engine::Application& app_;
    Gameplay::GameplayContext ctx_;
    bool leaving_ = false;  // a level was asked for, or Next or Random wait for a cover
    bool levelLoaded_ = false;
    float coverWait_ = -1;  // seconds left to wait for the chosen piece's cover
    Engine::Node* background_ = nullptr;
    Engine::Node* loveLabel_ = nullptr;
    Engine::Node* upLabel_ = nullptr;
    Engine::Node* downLabel_ = nullptr;
    Engine::Node* feedbackHint_ = nullptr;
    std::int32_t loveShown_ = 0;  // what the love button shows: the service's last answer
    // Answers (of the service, of the web cache) that arrive after the screen
    // went find this expired.
    std::shared_ptr<char> alive_ = std::make_shared<char>(0);
    float time_ = 0;
    Engine::Node* gradeText_ = nullptr;
    Engine::Node* character_ = nullptr;
    // The arrival chime: a few voices of the game's SoundFont.
    std::unique_ptr<Dozud::V3::Sf2Synth> chime_;
    float chimeOff_ = -1;
};

}  // namespace Lumavell::Levels
