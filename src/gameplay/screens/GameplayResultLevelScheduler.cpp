/*
 * Shows how the last play went and sends the player on to another level. The constructor prepares
 * the grade table, Start builds the nodes and then the chime, and Update runs the animations and
 * the countdowns. Menu, Again, Next and Random go through Leave, which loads a level at most once.
 * Next and Random may first wait for a cover: leaving_ then holds the buttons back until the
 * cover's callback or the countdown in Update calls Leave. Answers that come back later test
 * alive_ before they touch the screen.
 */
#include "gameplay/screens/GameplayResultLevelScheduler.h"

#include <algorithm>
#include <cmath>

#include "engine/Markup.h"
#include "engine/Ui.h"
#include "gameplay/screens/ScreenText.h"
#include "gameplay/screens/SoundFontResource.h"
#include "toolkit/Easing.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels {

using Engine::Color;
using Engine::Node;
using Engine::TextAlign;
using Engine::Vec2;
using Uif::EsType;

namespace {

// A round badge in the grade's colour, standing for the player's character.
std::shared_ptr<Engine::Texture> DrawBadge(Color color) {
    constexpr int size = 192;
    auto texture = std::make_shared<Engine::Texture>(size, size);
    const float centre = size * 0.5f;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(x + 0.5f - centre, y + 0.5f - centre);
            // Fades the rim over one pixel: with centre at 96, alpha is 1 up to a distance of 93,
            // falls to 0 at 94, and the corners beyond are left unset.
            const float edge = std::clamp(centre - 2 - d, 0.0f, 1.0f);
            if (edge <= 0) continue;
            const bool ring = d > centre - 16;
            // The ring, beyond a distance of 80, has the full colour; inside it the shade falls
            // from 0.6 in the middle to about 0.39 beside the ring.
            const float shade = ring ? 1.0f : 0.35f + 0.25f * (1 - d / centre);
            texture->SetPixel(x, y, Engine::Color32::From({color.r * shade, color.g * shade, color.b * shade, edge}));
        }
    }
    texture->name = "grade badge";
    return texture;
}

// Places a left-aligned text from the panel's top left corner, so a more negative y in pos sits
// lower. It returns the node so that the caller can still change its colour.
Node& Line(Node& parent, std::string name, std::string text, float size, Vec2 pos, Vec2 extent, bool bold = false) {
    Node& node = Engine::Ui::Label(parent, std::move(name), std::move(text), size, TextAlign::MiddleLeft);
    node.rect.At({0, 1}).Pos(pos).Size(extent);
    node.text->bold = bold;
    return node;
}

}  // namespace

GameplayResultLevelScheduler::GameplayResultLevelScheduler(Engine::Application& application,
                                                           Gameplay::GameplayContext context)
    : app_(application), ctx_(std::move(context)) {
    // The screen built last is the current one; the destructor clears the pointer only if it still
    // names this screen, so a newer one keeps its place.
    current_ = this;
    app_.scene.referenceSize = {1920, 1080};
    app_.scene.matchHeight = true;
    // The scene's grade table: best first, ending at 0 so every accuracy has a grade.
    const std::pair<const char*, Color> grades[] = {
        {"SS", Color::Hex(0xFFE27A)}, {"S", Color::Hex(0xFFC94D)}, {"A", Color::Hex(0x7CFFB2)},
        {"B", Color::Hex(0x5CC8FF)},  {"C", Color::Hex(0xB48CFF)}, {"D", Color::Hex(0xFF8C6B)},
        {"F", Color::Hex(0x9A9AA8)},
    };
    for (const Gameplay::GradeCutoff& cutoff : Gameplay::DefaultGradeCutoffs()) {
        // A grade name missing from the colour table still gets a badge, a white one.
        Color color = Color::White();
        for (const auto& [name, c] : grades) {
            if (cutoff.grade == name) color = c;
        }
        // Keeps the order of the defaults, which GetGrade relies on.
        gradeCutoffs.push_back({cutoff.grade, cutoff.cutoff, DrawBadge(color)});
    }
}

void GameplayResultLevelScheduler::Register(Engine::Application& app,
                                            std::function<Gameplay::GameplayContext()> makeContext) {
    // makeContext runs once here just for the level number, and again at each load, so every
    // screen gets a context made at that moment and not at registration.
    const int number = makeContext().resultLevel;
    app.RegisterLevel(number, [makeContext](Engine::Application& a) {
        a.Add(std::make_unique<GameplayResultLevelScheduler>(a, makeContext()));
    });
}

// Takes the first match, so the list must run from high to low: with cutoffs of 90, 80 and 0, an
// accuracy of 85 passes over the first and returns the second. An accuracy below them all gets the
// last entry. The list must not be empty, and the returned reference lasts only while gradeCutoffs
// is unchanged.
const GameplayResultLevelScheduler::Cutoff& GameplayResultLevelScheduler::GetGrade(float accuracy) const {
    for (const Cutoff& cutoff : gradeCutoffs) {
        if (cutoff.cutoff <= accuracy) return cutoff;
    }
    return gradeCutoffs.back();
}

GameplayResultLevelScheduler::~GameplayResultLevelScheduler() {
    if (current_ == this) current_ = nullptr;
    // The audio thread lets go of the chime before it goes.
    if (chime_ && ctx_.audioOutput != nullptr) ctx_.audioOutput->SetCallback({});
}

// The node pointers are null until Build has run; ShowCover and the feedback handlers use them
// without a check, so they may only be called after it.
void GameplayResultLevelScheduler::Start() {
    Build();
    PlayArrivalSound();
}

// Without an audio output there is no chime, and a failure while loading or setting it up leaves
// chime_ null, which the other methods take as "no chime".
void GameplayResultLevelScheduler::PlayArrivalSound() {
    if (ctx_.audioOutput == nullptr) return;
    try {
        // An output that reports no positive rate is replaced by the context's fallback, so that
        // the synth gets a usable one.
        const int rate = ctx_.audioOutput->GetConfiguration().sampleRate;
        Dozud::V3::Sf2SynthOptions options;
        if (ctx_.appConfig != nullptr && ctx_.appConfig->synthQuality == 1)
            options.quality = Dozud::V3::Sf2Quality::Standard;
        chime_ = std::make_unique<Dozud::V3::Sf2Synth>(Gameplay::LoadSoundFont(Gameplay::GAMEPLAY_SOUNDFONT_RESOURCE),
                                                       static_cast<float>(rate > 0 ? rate : ctx_.fallbackSampleRate),
                                                       16, options);
        if (ctx_.appConfig != nullptr) chime_->SetVolume(ctx_.appConfig->synthVolume);
        chime_->ProgramChange(0, 10);  // a music box
        // In MIDI key numbers this is a C major chord with its octave on top: C, E, G, C. Update
        // names the same four keys to release them, so the two lists must match.
        for (std::uint8_t key : {72, 76, 79, 84}) chime_->NoteOn(0, key, 100);
        chimeOff_ = 1.2f;
        Dozud::V3::Sf2Synth* synth = chime_.get();
        // Handed over last, when volume, program and notes are set, because from here the audio
        // output calls into the synth. The callback holds a plain pointer, so it has to be taken
        // back before chime_ is destroyed.
        ctx_.audioOutput->SetCallback([synth](std::span<float> buffer) { synth->Process(buffer); });
    } catch (const std::exception& e) {
        // A result without its chime is still a result.
        Systemf::Log::Warning(std::string("Arrival sound not played: ") + e.what());
        chime_.reset();
    }
}

void GameplayResultLevelScheduler::Build() {
    Node& root = app_.scene.root;
    background_ = &Engine::Ui::Panel(root, "Background", Color::Hex(0x0E1230));
    background_->rect.Fill();
    // Needs background_, which is set just above.
    ShowCover(ctx_.backgroundTexture);
    Node& panel = Engine::Ui::Panel(root, "Panel", {0.04f, 0.05f, 0.1f, 0.82f});
    panel.rect.Fill(120, 120, 120, 120);
    // Built when the level starts, after what every level shows on top (the
    // hint banners): the screen goes beneath it.
    panel.SetAsFirstSibling();
    // Comes after the panel's call on purpose: each call moves its node to the very front of the
    // list, so the background ends first and the panel second, drawn over it.
    background_->SetAsFirstSibling();

    const Gameplay::PlayResult& result = ctx_.lastResult;
    // Refers into gradeCutoffs; the grade's name and badge are used for the rest of the method.
    const Cutoff& grade = GetGrade(result.accuracy);
    const Gameplay::ResultTexts texts = Gameplay::MakeResultTexts(result, grade.grade);
    const std::string difficulty = ctx_.gameplayConfig != nullptr
                                       ? Gameplay::ScreenText(
                                             std::string(ToString(ctx_.gameplayConfig->difficultyPreset)))
                                       : std::string();

    // Names from outside the screen are escaped, so that markup characters in a title show as
    // text.
    Line(panel, "Difficulty", Engine::EscapeMarkup(difficulty), 28, {60, -50}, {900, 40}).text->color =
        Engine::Ui::DefaultStyle().accent;
    Line(panel, "Name", Engine::EscapeMarkup(ctx_.title), 52, {60, -100}, {1100, 70}, true);
    Line(panel, "SongName", Engine::EscapeMarkup(ctx_.subtitle), 28, {60, -170}, {1100, 40}).text->color = {1, 1, 1,
                                                                                                            0.7f};
    Line(panel, "Score", texts.score, 110, {60, -250}, {1100, 130}, true);
    Line(panel, "GradeLine", texts.gradeLine, 30, {60, -392}, {1300, 64});
    Line(panel, "Counts", texts.counts, 28, {60, -470}, {1300, 44});
    Line(panel, "Statistics", texts.statistics, 28, {60, -530}, {1300, 44}).text->color = {1, 1, 1, 0.75f};

    BuildLatencyOffer(panel, result.latencySuggestion);

    character_ = &Engine::Ui::Picture(panel, "Character", grade.sprite);
    character_->rect.At({1, 1}).Pos({-140, -120}).Size({300, 300});
    // With the pivot in the middle, the sway in Update scales and turns the picture about its
    // centre. The position set next is the resting place that Update writes again each frame, so a
    // change here must be made there too.
    character_->rect.pivot = {0.5f, 0.5f};
    character_->rect.anchoredPosition = {-290, -310};
    character_->image->raycastTarget = false;
    // The holder carries the place on the panel, and the text inside it fills it. Update can then
    // move the text around {0, 0} without knowing where the grade sits.
    Node& gradeHolder = panel.AddChild("GradeHolder");
    gradeHolder.rect.At({1, 1}).Size({300, 300});
    gradeHolder.rect.pivot = {0.5f, 0.5f};
    gradeHolder.rect.anchoredPosition = {-290, -310};
    gradeText_ = &Engine::Ui::Label(gradeHolder, "Grade", Engine::EscapeMarkup(grade.grade), 150);
    gradeText_->rect.Fill();
    gradeText_->text->bold = true;
    if (ctx_.setAvatarSprite) ctx_.setAvatarSprite(grade.sprite);

    // A piece the catalogue does not hold has no next one: the buttons are not offered.
    auto button = [&](std::string name, std::string label, float x, bool shown, std::function<void()> click) {
        Engine::Button& b = Engine::Ui::MakeButton(panel, std::move(name), Gameplay::ScreenText(label));
        b.node->rect.At({0, 0}).Pos({x, 50}).Size({260, 84});
        b.node->Get("Text").text->fontSize = 32;
        // A button that is not offered is still created, only inactive.
        b.node->SetActive(shown);
        b.onClick.Subscribe(std::move(click));
    };
    // The buttons are 260 wide and start 290 apart, which leaves gaps of 30: 60, 350, 640, 930.
    button("MenuButton", "Menu", 60, true, [this] { OnMenuButtonClicked(); });
    button("AgainButton", "Again", 350, true, [this] { OnAgainButtonClicked(); });
    button("NextButton", "Next", 640, static_cast<bool>(ctx_.chooseNextPiece), [this] { OnNextButtonClicked(); });
    button("RandomButton", "Random", 930, static_cast<bool>(ctx_.chooseRandomPiece),
           [this] { OnRandomButtonClicked(); });
    BuildFeedback(panel);
    Systemf::Log::Info("result: " + texts.score + " " + grade.grade);
}

void GameplayResultLevelScheduler::BuildFeedback(Node& panel) {
    // Under the character: love, up and down, and a line for what to do.
    Node& row = panel.AddChild("Feedback");
    row.rect.At({1, 1}).Pos({-290, -480}).Size({540, 76});
    row.rect.pivot = {0.5f, 1};
    // The row is built even when the context cannot send feedback, so the label pointers are set
    // either way.
    row.SetActive(static_cast<bool>(ctx_.sendFeedback));
    auto button = [&](std::string name, std::string icon, const std::string& label, float x,
                      std::function<void()> click) {
        Engine::Button& b = Engine::Ui::MakeButton(row, std::move(name), icon + "  " + Gameplay::ScreenText(label));
        b.node->rect.At({0, 0.5f}).Pos({x, 0}).Size({166, 76});
        Node& text = b.node->Get("Text");
        text.text->fontSize = 28;
        text.text->color = Color::White();
        b.onClick.Subscribe(std::move(click));
        // The label is returned because the handlers show an accepted press by its colour.
        return &text;
    };
    // Three buttons of 166 with gaps of 21 fill the row exactly: the last starts at 374 and ends
    // at 540.
    loveLabel_ = button("LoveButton", "\xEF\x80\x84", "Love", 0, [this] { OnLoveButtonClicked(); });  // U+F004 heart
    upLabel_ = button("UpButton", "\xEF\x85\xA4", "Up", 187, [this] { OnUpButtonClicked(); });  // U+F164 thumbs up
    downLabel_ = button("DownButton", "\xEF\x85\xA5", "Down", 374, [this] { OnDownButtonClicked(); });  // U+F165
    // Stays empty until MaySendFeedback has something to tell the player.
    feedbackHint_ = &Engine::Ui::Label(row, "Hint", "", 22);
    feedbackHint_->rect.At({0.5f, 0}).Pos({0, -44}).Size({600, 36});
    feedbackHint_->rect.pivot = {0.5f, 0.5f};
    feedbackHint_->text->color = {1, 0.9f, 0.6f, 1};
}

void GameplayResultLevelScheduler::BuildLatencyOffer(Node& panel, const Gameplay::LatencySuggestion& suggestion) {
    // A play with enough consistent touches measures the player's latency as
    // well as the calibration page does: offer its median.
    if (!suggestion.offered || ctx_.gameplayConfig == nullptr) return;
    Node& offer = panel.AddChild("LatencyOffer");
    offer.rect.At({0, 1}).Pos({60, -600}).Size({1500, 64});
    offer.rect.pivot = {0, 1};
    // Offsets are in seconds and the text in milliseconds. The sign becomes a word: a median of
    // 0.012 reads "12 ms early", one of -0.02 reads "20 ms late".
    const float ms = suggestion.measurement.medianOffset * 1000;
    Node& text = Engine::Ui::Label(
        offer, "Text",
        Systemf::Format(Gameplay::ScreenText("Your touches came {0:N0} ms {1} on average ({2:N0} of them): set the "
                                             "audio latency to {3:N0} ms?"),
                        std::fabs(ms), Gameplay::ScreenText(ms > 0 ? "early" : "late"), suggestion.measurement.tapCount,
                        suggestion.suggestedCalibratedSeconds * 1000),
        26, TextAlign::MiddleLeft);
    text.rect.At({0, 0.5f}).Pos({0, 0}).Size({1150, 64});
    text.rect.pivot = {0, 0.5f};
    text.text->color = {1, 0.9f, 0.6f, 1};
    Engine::Button& use = Engine::Ui::MakeButton(offer, "UseButton", Gameplay::ScreenText("Use it"));
    use.node->rect.At({0, 0.5f}).Pos({1170, 0}).Size({220, 60});
    use.node->rect.pivot = {0, 0.5f};
    // Copied, so that the handler does not depend on the suggestion passed in.
    const float value = suggestion.suggestedCalibratedSeconds;
    Engine::Button* button = &use;
    use.onClick.Subscribe([this, value, button] {
        ctx_.gameplayConfig->audioLatencyOffset = value;
        button->node->Get("Text").text->text = Gameplay::ScreenText("Saved");
        // The offer can be taken once; the label now says so.
        button->interactable = false;
        Systemf::Log::Info(Systemf::Format("Audio latency set to {0:F3} s from the play", value));
    });
}

void GameplayResultLevelScheduler::Update(float dt) {
    time_ += dt;
    // A negative coverWait_ means that nothing is awaited, and the time must fall below zero, not
    // just reach it: from 1.5 with steps of 0.5 it goes 1, 0.5, 0 and leaves on the fourth frame.
    // Leave sets it back to -1, so this happens once.
    if (coverWait_ >= 0 && (coverWait_ -= dt) < 0) Leave(ctx_.gameplayLevel);  // the play starts without it
    if (chime_) {
        if (chimeOff_ >= 0 && (chimeOff_ -= dt) < 0) {
            for (std::uint8_t key : {72, 76, 79, 84}) chime_->NoteOff(0, key, 0);
        }
        chime_->Panic();
    }
    // The grade bobs up and back every 3.5 s; the character sways every 1.8 s.
    if (gradeText_ != nullptr) {
        // k rises from 0 to 1 in the first half second, falls back in the next and stays 0 for the
        // remaining 2.5 s. At t = 0.25 the cubic gives 0.875, so the text is 8.75 up and scaled by
        // about 1.044.
        const float t = std::fmod(time_, 3.5f);
        float k = 0;
        if (t < 0.5f) k = Uif::Es::Calc(EsType::CubicOut, t / 0.5f);
        else if (t < 1.0f) k = 1 - Uif::Es::Calc(EsType::CubicIn, (t - 0.5f) / 0.5f);
        gradeText_->rect.anchoredPosition = {0, 10 * k};
        const float s = 1 + 0.05f * k;
        gradeText_->rect.scale = {s, s, 1};
    }
    if (character_ != nullptr) {
        const float t = std::fmod(time_, 1.8f);
        // Goes from 0 to 1 within the given duration, holds until 0.9 s, then returns the same
        // way. For a linear 0.6 s, t = 0.3 and t = 1.2 both give 0.5. The duration must not exceed
        // 0.9, or the value would jump at the turn.
        auto phase = [t](float duration, std::int32_t es) {
            if (t < 0.9f) return Uif::Es::Calc(es, std::min(t / duration, 1.0f));
            return 1 - Uif::Es::Calc(es, std::min((t - 0.9f) / duration, 1.0f));
        };
        character_->rect.anchoredPosition = {-290, -310 - 5 * phase(0.8f, EsType::CubicInOut)};
        const float s = 1 + 0.05f * phase(0.6f, EsType::Linear);
        character_->rect.scale = {s, s, 1};
        // This easing overshoots at both ends, so the angle briefly passes below 0 and above 2.5.
        character_->rect.rotation.z = 2.5f * phase(0.9f, EsType::BackInOut);
    }
}

// Both the cover's callback and the countdown can end up here, so levelLoaded_ lets just the first
// call load a level. It is separate from leaving_, which is already true while a cover is awaited.
void GameplayResultLevelScheduler::Leave(int level) {
    leaving_ = true;
    coverWait_ = -1;
    if (levelLoaded_) return;
    levelLoaded_ = true;
    if (chime_ && ctx_.audioOutput != nullptr) ctx_.audioOutput->SetCallback({});
    app_.LoadLevel(level);
}

void GameplayResultLevelScheduler::OnMenuButtonClicked() {
    // Also ignores presses while Next or Random wait for a cover.
    if (!leaving_) Leave(ctx_.songSelectLevel);
}

void GameplayResultLevelScheduler::OnAgainButtonClicked() {
    if (!leaving_) Leave(ctx_.gameplayLevel);
}

void GameplayResultLevelScheduler::OnNextButtonClicked() { LoadMidiAndPlay(ctx_.chooseNextPiece); }

void GameplayResultLevelScheduler::OnRandomButtonClicked() { LoadMidiAndPlay(ctx_.chooseRandomPiece); }

// Picks the piece first and commits afterwards: when choosePiece returns false or throws, leaving_
// is still false and all the buttons keep working.
void GameplayResultLevelScheduler::LoadMidiAndPlay(const std::function<bool()>& choosePiece) {
    if (leaving_ || !choosePiece) return;
    try {
        if (!choosePiece()) return;
    } catch (const std::exception& e) {
        Systemf::Log::Error(e.what());
        return;
    }
    if (!ctx_.loadChosenCover) {
        // With no way to fetch the new cover, the old piece's picture is dropped for the plain
        // colour.
        ShowCover(nullptr);
        Leave(ctx_.gameplayLevel);
        return;
    }
    // The new piece's cover replaces this one before its play starts, when
    // it comes soon enough; until then no button acts.
    leaving_ = true;
    coverWait_ = COVER_WAIT_SECONDS;
    std::weak_ptr<char> alive = alive_;
    ctx_.loadChosenCover([this, alive](std::shared_ptr<Engine::Texture> cover) {
        // alive is tested first because levelLoaded_ belongs to the screen and may be read only
        // while it exists. levelLoaded_ then turns away a cover that comes after the countdown has
        // already left.
        if (alive.expired() || levelLoaded_) return;
        ShowCover(cover);
        Leave(ctx_.gameplayLevel);
    });
}

// A null cover is allowed and gives the same plain colour as Build; a picture is darkened to stay
// behind the text.
void GameplayResultLevelScheduler::ShowCover(const std::shared_ptr<Engine::Texture>& cover) {
    background_->image->texture = cover;
    background_->image->color = cover ? Color{0.35f, 0.35f, 0.4f, 1} : Color::Hex(0x0E1230);
}

bool GameplayResultLevelScheduler::MaySendFeedback() {
    if (leaving_ || !ctx_.sendFeedback) return false;
    // A context without a login check counts as logged in.
    if (ctx_.feedbackLoggedIn && !ctx_.feedbackLoggedIn()) {
        feedbackHint_->text->text = Gameplay::ScreenText(LOG_IN_TEXT);
        return false;
    }
    return true;
}

// An answer without an error means the service took it. onTaken must be set, while onRefused may
// be empty, as it is for votes, whose colours then simply stay as they were.
void GameplayResultLevelScheduler::SendFeedback(const std::string& action, std::int32_t value,
                                                std::function<void()> onTaken, std::function<void()> onRefused) {
    std::weak_ptr<char> alive = alive_;
    ctx_.sendFeedback(
        action, value,
        [alive, action, value, onTaken = std::move(onTaken),
         onRefused = std::move(onRefused)](std::optional<std::string> error) {
            // Must come before either handler runs, since both use the screen.
            if (alive.expired()) return;
            if (error) {
                const char* what = action == "love" ? (value == 1 ? "love" : "love back")
                                                    : (value == 1 ? "up vote" : "down vote");
                Systemf::Log::Error(Systemf::Format("The service did not take the {0}: {1}", what, *error));
                if (onRefused) onRefused();
                return;
            }
            onTaken();
        });
}

void GameplayResultLevelScheduler::OnLoveButtonClicked() {
    if (!MaySendFeedback()) return;
    love = 1 - love;
    // love may change again before the answer comes, so the handler keeps the value this request
    // carried.
    const std::int32_t sent = love;
    SendFeedback(
        "love", sent,
        [this, sent] {
            loveShown_ = sent;
            loveLabel_->text->color = sent == 1 ? loveColor : Color::White();
        },
        [this] { love = loveShown_; });
}

void GameplayResultLevelScheduler::OnUpButtonClicked() {
    if (!MaySendFeedback()) return;
    // No vote is stored here: pressing again sends the same vote again, and the colours change
    // only when it is taken.
    SendFeedback("vote", 1, [this] {
        upLabel_->text->color = upColor;
        downLabel_->text->color = Color::White();
    });
}

void GameplayResultLevelScheduler::OnDownButtonClicked() {
    if (!MaySendFeedback()) return;
    SendFeedback("vote", -1, [this] {
        upLabel_->text->color = Color::White();
        downLabel_->text->color = downColor;
    });
}

}  // namespace Lumavell::Levels
