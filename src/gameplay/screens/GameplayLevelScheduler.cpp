#include "gameplay/screens/GameplayLevelScheduler.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/DataDirectory.h"
#include "engine/Markup.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Ui.h"
#include "gameplay/screens/HudText.h"
#include "gameplay/screens/SoundFontResource.h"
#include "gameplay/screens/SparkEffects.h"
#include "storage/MiscHelper.h"
#include "toolkit/Easing.h"
#include "toolkit/Format.h"
#include "toolkit/HintText.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Gameplay {

using EColor = Engine::Color;
using Engine::Node;
using Engine::Vec2;
using Storage::Protos::Json::V1::GameplayConfigProto;
using Storage::Protos::Json::V1::MidiSynthConfigProto;
using Uif::EsType;

GameplayLevelScheduler* GameplayLevelScheduler::current = nullptr;

namespace {

constexpr EColor PERFECT_COLOR{1.0f, 0.84f, 0.25f, 1};
constexpr EColor GREAT_COLOR{0.36f, 0.86f, 1.0f, 1};
constexpr EColor GOOD_COLOR{0.45f, 1.0f, 0.5f, 1};
constexpr EColor BAD_COLOR{1.0f, 0.45f, 0.35f, 1};
constexpr EColor MISS_COLOR{0.6f, 0.6f, 0.66f, 1};

EColor JudgmentColor(Judgment judgment) {
    switch (judgment) {
        case Judgment::Perfect: return PERFECT_COLOR;
        case Judgment::Great: return GREAT_COLOR;
        case Judgment::Good: return GOOD_COLOR;
        case Judgment::Bad: return BAD_COLOR;
        case Judgment::Miss: return MISS_COLOR;
    }
    return MISS_COLOR;
}

// A deep blue night behind the play, made once.
std::shared_ptr<Engine::Texture> BackgroundTexture() {
    static std::shared_ptr<Engine::Texture> texture = [] {
        auto t = std::make_shared<Engine::Texture>(4, 256);
        for (int y = 0; y < 256; ++y) {
            const float k = static_cast<float>(y) / 255.0f;
            const Engine::Color32 c{static_cast<std::uint8_t>(10 + 22 * k), static_cast<std::uint8_t>(12 + 6 * k),
                                    static_cast<std::uint8_t>(30 + 42 * k), 255};
            for (int x = 0; x < 4; ++x) t->SetPixel(x, y, c);
        }
        t->name = "gameplay background";
        return t;
    }();
    return texture;
}

// A column of light rising from the judge line.
std::shared_ptr<Engine::Texture> FlashTexture() {
    static std::shared_ptr<Engine::Texture> texture = [] {
        auto t = std::make_shared<Engine::Texture>(32, 128);
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 32; ++x) {
                const float across = 1.0f - std::fabs((x + 0.5f) / 16.0f - 1.0f);
                const float up = 1.0f - static_cast<float>(y) / 127.0f;
                const float a = std::clamp(std::pow(up, 1.6f) * (0.35f + 0.65f * across), 0.0f, 1.0f);
                t->SetPixel(x, y, {255, 255, 255, static_cast<std::uint8_t>(a * 255)});
            }
        }
        t->name = "lane flash";
        return t;
    }();
    return texture;
}

Node& HudLabel(Node& parent, std::string name, float fontSize, Engine::TextAlign align, Vec2 anchor, Vec2 pos,
               Vec2 size, bool bold = false) {
    Node& node = Engine::Ui::Label(parent, std::move(name), "", fontSize, align);
    node.rect.At(anchor).Pos(pos).Size(size);
    node.text->bold = bold;
    node.text->text.reserve(48);
    return node;
}

Engine::Button& PageButton(Node& parent, std::string name, std::string label, Vec2 pos, std::function<void()> click) {
    Engine::Button& button = Engine::Ui::MakeButton(parent, std::move(name), std::move(label));
    button.node->rect.At({0.5f, 0.5f}).Pos(pos).Size({360, 80});
    button.node->Get("Text").text->fontSize = 32;
    button.onClick.Subscribe(std::move(click));
    return button;
}

}  // namespace

GameplayLevelScheduler::GameplayLevelScheduler(Engine::Application& application, GameplayContext context)
    : app(application), ctx(std::move(context)) {
    current = this;
    // Laid out for a 1080-unit-high canvas; the width follows the screen.
    app.scene.referenceSize = {1920, CANVAS_HEIGHT};
    app.scene.matchHeight = true;
    BuildScene();
    // Escape (or the back key) pauses a running play and resumes a paused one.
    backSubscription = app.onBack.Subscribe([this] {
        if (isPaused) OnResumeButtonClicked();
        else OnPauseButtonClicked();
    });
}

GameplayLevelScheduler::~GameplayLevelScheduler() {
    app.onBack.Unsubscribe(backSubscription);
    // The audio thread stops using the synthesizer before it goes.
    if (ctx.audioOutput != nullptr) ctx.audioOutput->SetCallback({});
    if (current == this) current = nullptr;
}

void GameplayLevelScheduler::Register(Engine::Application& app, std::function<GameplayContext()> makeContext) {
    const int number = makeContext().gameplayLevel;
    app.RegisterLevel(number, [makeContext](Engine::Application& a) {
        a.Add(std::make_unique<GameplayLevelScheduler>(a, makeContext()));
    });
}

void GameplayLevelScheduler::BuildScene() {
    Node& root = app.scene.root;
    const Vec2 canvas = app.scene.CanvasSize();

    background = &root.AddChild("Background");
    background->rect.Fill(-80, -80, -80, -80);
    Engine::Image& bg = background->AddImage();
    bg.raycastTarget = false;
    if (ctx.backgroundTexture) {
        bg.texture = ctx.backgroundTexture;
        bg.color = {0.4f, 0.4f, 0.45f, 1};
    } else {
        bg.texture = BackgroundTexture();
    }

    gameplayPage = &root.AddChild("Gameplay");
    gameplayPage->rect.Fill();
    gameplayPage->AddGroup();
    lanesLayer = &gameplayPage->AddChild("Lanes");
    flashLayer = &gameplayPage->AddChild("Flashes");
    judgeLine = &gameplayPage->AddChild("JudgeLine");
    playfield = &gameplayPage->AddChild("Playfield");
    keyHintLayer = &gameplayPage->AddChild("KeyHints");
    sparkLayer = &gameplayPage->AddChild("Sparks");
    for (Node* layer : {lanesLayer, flashLayer, playfield, keyHintLayer, sparkLayer}) layer->rect.Fill();

    hud = &gameplayPage->AddChild("Hud");
    hud->rect.Fill();
    using Engine::TextAlign;
    scoreFlash.node = &HudLabel(*hud, "Score", 72, TextAlign::UpperRight, {1, 1}, {-48, -36}, {700, 90}, true);
    scoreFlash.node->text->text = "0";
    additionFlash.node = &HudLabel(*hud, "ScoreAddition", 32, TextAlign::UpperRight, {1, 1}, {-128, -124}, {300, 44});
    additionFlash.node->text->color = {1, 0.9f, 0.55f, 0};
    accuracyFlash.node = &HudLabel(*hud, "Accuracy", 32, TextAlign::UpperRight, {1, 1}, {-48, -168}, {400, 44});
    infoText = &HudLabel(*hud, "Info", 26, TextAlign::UpperLeft, {0, 1}, {130, -36}, {1000, 130});
    infoText->text->color = {1, 1, 1, 0.8f};

    comboGroup = &hud->AddChild("Combo");
    comboGroup->rect.At({0.5f, 0.5f}).Pos({0, 170}).Size({600, 190});
    comboGroup->AddGroup().alpha = 0;
    comboFlash.node = &HudLabel(*comboGroup, "Number", 120, TextAlign::MiddleCenter, {0.5f, 1}, {0, 0}, {600, 140}, true);
    Node& comboLabel = HudLabel(*comboGroup, "Label", 30, TextAlign::MiddleCenter, {0.5f, 0}, {0, 0}, {600, 44});
    comboLabel.text->text = "COMBO";
    comboLabel.text->color = {1, 1, 1, 0.75f};
    judgmentFlash.node = &HudLabel(*hud, "Judgment", 60, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, 20}, {700, 80}, true);

    autoBadge = &Engine::Ui::Panel(*hud, "Auto", {0.1f, 0.1f, 0.16f, 0.8f});
    autoBadge->rect.At({0.5f, 1}).Pos({0, -36}).Size({200, 56});
    autoBadge->image->raycastTarget = false;
    Node& autoText = Engine::Ui::Label(*autoBadge, "Text", "AUTO", 34);
    autoText.rect.Fill();
    autoText.text->bold = true;
    autoText.text->color = Engine::Ui::DefaultStyle().accent;
    autoBadge->SetActive(ctx.autoplay);

    hintNode = &HudLabel(*hud, "Hint", 26, TextAlign::MiddleCenter, {0.5f, 1}, {0, -112}, {1500, 48});
    hintNode->text->color = {1, 0.8f, 0.45f, 0};

    progressBar = std::make_unique<ProgressBarPageScheduler>(*hud, canvas.x);

    Engine::Button& pause = Engine::Ui::MakeButton(*hud, "PauseButton", "\xEF\x81\x8C");  // the pause icon
    pauseButton = pause.node;
    pauseButton->rect.At({0, 1}).Pos({36, -36}).Size({72, 72});
    pause.onClick.Subscribe([this] { OnPauseButtonClicked(); });

    // Ready page.
    readyPage = &root.AddChild("ReadyPage");
    readyPage->rect.Fill();
    readyPage->AddGroup().alpha = 0;
    Node& readyDim = Engine::Ui::Panel(*readyPage, "Dim", {0, 0, 0, 0.45f});
    readyDim.rect.Fill();
    readyDim.image->raycastTarget = false;
    readyText = &HudLabel(*readyPage, "ReadyText", 120, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, 60}, {1400, 200}, true);
    readyText->text->text = READY_TEXT;
    readyTip = &HudLabel(*readyPage, "Tip", 30, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, -90}, {1600, 50});
    readyTip->text->color = {1, 1, 1, 0.7f};
    Engine::Button& config = Engine::Ui::MakeButton(*readyPage, "ConfigButton", "Settings");
    configButton = config.node;
    configButton->rect.At({1, 0}).Pos({-48, 48}).Size({260, 80});
    config.onClick.Subscribe([this] { OnConfigButtonClicked(); });

    // Configuration page.
    configPageNode = &root.AddChild("ConfigPage");
    configPageNode->rect.Fill();
    configPageNode->AddGroup().alpha = 0;
    // Built when first opened, so it shows the record as the level start left it.
    configPageNode->SetActive(false);

    // Pause page.
    pausePage = &root.AddChild("PausePage");
    pausePage->rect.Fill();
    pausePage->AddGroup().alpha = 0;
    Node& pauseDim = Engine::Ui::Panel(*pausePage, "Dim", {0.02f, 0.02f, 0.06f, 0.78f});
    pauseDim.rect.Fill();
    Node& pauseTitle = HudLabel(*pausePage, "Title", 80, TextAlign::MiddleCenter, {0.5f, 0.5f}, {0, 230}, {800, 110}, true);
    pauseTitle.text->text = "Paused";
    PageButton(*pausePage, "ResumeButton", "Resume", {0, 70}, [this] { OnResumeButtonClicked(); });
    PageButton(*pausePage, "RestartButton", "Restart", {0, -40}, [this] { OnRestartButtonClicked(); });
    PageButton(*pausePage, "StopButton", "Stop", {0, -150}, [this] { OnStopButtonClicked(); });
    pausePage->SetActive(false);

    // Warm the strings the frames write into, so hits do not allocate.
    for (TextFlash* flash : {&scoreFlash, &additionFlash, &comboFlash, &judgmentFlash, &accuracyFlash}) {
        flash->node->text->text.reserve(48);
    }
}

void GameplayLevelScheduler::Start() {
    startTime = app.Time();
    hasStarted = false;
    try {
        LoadPlay();
    } catch (const std::exception& e) {
        // The level shows without a game.
        Systemf::Log::Error(std::string("Gameplay level start failed: ") + e.what());
        session.reset();
        infoText->text->text = std::string("The play could not start:\n") + e.what();
        readyText->text->text = "";
        readyPage->group->alpha = 1;
        return;
    }
    // The ready animation.
    readyRunning = true;
    readyTime = 0;
    readyPage->group->alpha = 0;
}

void GameplayLevelScheduler::LoadPlay() {
    if (ctx.gameplayConfig == nullptr || ctx.midiSynthConfigs == nullptr || ctx.appConfig == nullptr) {
        throw std::invalid_argument("The gameplay level needs the settings records");
    }
    GameplayConfigProto& config = *ctx.gameplayConfig;
    // The settings were checked when they were read, but a page or a caller
    // may have changed them since: a play never runs on values it cannot use.
    // The app settings are borrowed read-only, so the play uses a checked copy.
    Storage::Protos::Json::V1::AppConfigProto appConfig = *ctx.appConfig;
    for (std::vector<std::string> checked : {ValidateSettings(config), ValidateSettings(appConfig)}) {
        for (std::string& hint : checked) {
            Systemf::Log::Warning("Settings: " + hint);
            hints.push_back(std::move(hint));
            settingsFailed = true;
        }
    }

    // SoundFont and synthesizer.
    sf2File = LoadSoundFont(GAMEPLAY_SOUNDFONT_RESOURCE);
    sampleRate = ctx.audioOutput != nullptr ? ctx.audioOutput->GetConfiguration().sampleRate : ctx.fallbackSampleRate;
    if (sampleRate <= 0) sampleRate = ctx.fallbackSampleRate;
    sf2Synth = std::make_unique<Dozud::V3::Sf2Synth>(sf2File, static_cast<float>(sampleRate), appConfig.synthMaxVoices);
    sf2Synth->SetVolume(appConfig.synthVolume);

    // Information text.
    std::string title = ctx.title;
    if (title.empty() && !ctx.midiFile) title = "Test piece";
    infoText->text->text = Engine::EscapeMarkup(
        Systemf::Format("{1}\n{0}\n{2}", title, ctx.subtitle, std::string(ToString(config.difficultyPreset))));

    // The piece.
    midiFile = ctx.midiFile;
    if (!midiFile) midiFile = std::make_shared<const Dozud::V3::MidiFile>(Engine::Resources::ReadBytes(ctx.testMidiPath));
    sequenceCollection = ctx.noteSequenceCollection;
    if (!sequenceCollection || sequenceCollection->file != midiFile) {
        sequenceCollection = std::make_shared<const Dozud::V3::NoteSequenceCollection>(midiFile);
    }
    midiFileSha256Hash = Net::MiscHelper::GetBase64EncodedSha256Hash(std::span<const std::uint8_t>(midiFile->bytes));

    // Track configuration: who plays which sequence, and with which program.
    synthConfig = MidiSynthConfigProto::LoadOrCreateDefault(*ctx.midiSynthConfigs, *sequenceCollection, midiFileSha256Hash);
    gameSequences.clear();
    backgroundSequences.clear();
    for (const auto& state : synthConfig.sequenceStateList) {
        sf2Synth->ProgramChange(state.channel, static_cast<std::uint8_t>(state.programOverride & 0xFF));
        if (state.sequenceIndex < 0 ||
            state.sequenceIndex >= static_cast<std::int32_t>(sequenceCollection->sequences.size())) {
            throw std::out_of_range(Systemf::Format("Track configuration names sequence {0} of {1}",
                                                    state.sequenceIndex, sequenceCollection->sequences.size()));
        }
        const Sequence* sequence = &sequenceCollection->sequences[static_cast<std::size_t>(state.sequenceIndex)];
        if (state.shouldUseInGame) gameSequences.push_back(sequence);
        if (!state.isMuted && (!state.shouldUseInGame || !config.performingMode)) backgroundSequences.push_back(sequence);
    }
    sf2Synth->ignoreProgramChange = true;

    // The speed is fixed for the play.
    playbackSpeed = config.playbackSpeed;
    GameplaySession::Options options;
    const Vec2 canvas = app.scene.CanvasSize();
    options.canvasWidth = canvas.x;
    options.canvasHeight = canvas.y;
    options.playbackSpeed = playbackSpeed;
    options.endDelayBeats = END_DELAY_BEATS;
    session = std::make_unique<GameplaySession>(*sequenceCollection, *sf2Synth, *this, options);
    session->SetSequences(gameSequences, backgroundSequences);
    if (ctx.shouldLoadGameplayConfig) LoadGameplayConfig(*session);

    // The skin, before the manager spawns anything.
    const std::string skinName = applied.skinName.empty() ? std::string(BUILTIN_BLOCK_SKIN_NAME) : applied.skinName;
    skin = LoadBlockSkin(applied.loadCustomSkin, skinName, Engine::DataDirectory(), applied.customSkinFilterMode, hints);
    session->Start();
    if (ctx.autoplay) autoplay = std::make_unique<AutoplayPlayer>(session->Manager(), session->Scoring());
    if (settingsFailed) session->Scoring().shouldUploadTrial = false;
    BuildPlayfield();
    for (const std::string& hint : hints) ShowHint(hint);
    if (ctx.autoplay) {
        readyTip->text->text = "Autoplay: sit back and watch";
    } else if (applied.keyboardMode) {
        std::string keys;
        for (const KeyLane& key : applied.keyLanes) keys += (keys.empty() ? "" : "  ") + key.key;
        readyTip->text->text = Engine::EscapeMarkup("Press the lane's key as a block crosses the line:  " + keys);
    } else {
        readyTip->text->text = "Tap or click the blocks as they cross the line; hold the long ones.  Esc pauses";
    }
    fingersDown.reserve(64);
    uiFingers.reserve(16);

    if (ctx.audioOutput != nullptr) {
        Dozud::V3::Sf2Synth* synth = sf2Synth.get();
        ctx.audioOutput->SetCallback([synth](std::span<float> buffer) { synth->Process(buffer); });
    }
}

void GameplayLevelScheduler::LoadGameplayConfig(GameplaySession& play) {
    GameplayConfigProto& config = *ctx.gameplayConfig;
    auto isKnownKey = [](std::string_view name) { return Engine::KeyCodeFromName(name).has_value(); };
    try {
        applied = ApplyGameplayConfig(config, play.Manager(), play.Scoring(), isKnownKey, random);
        LoadSparks(config);
    } catch (const std::exception& e) {
        // The play goes on with the defaults, and is not uploaded.
        Systemf::Log::Error(std::string("Gameplay settings could not be applied: ") + e.what());
        hints.push_back("Gameplay settings could not be applied; playing with the defaults");
        settingsFailed = true;
        GameplayConfigProto defaults = GameplayConfigProto::CreateDefault();
        applied = ApplyGameplayConfig(defaults, play.Manager(), play.Scoring(), isKnownKey, random);
        LoadSparks(defaults);
    }
    for (const std::string& hint : applied.hints) hints.push_back(hint);
    laneKeys.clear();
    for (const KeyLane& lane : applied.keyLanes) {
        laneKeys.push_back(Engine::KeyCodeFromName(lane.key).value_or(Engine::KeyCode::None));
    }
}

void GameplayLevelScheduler::LoadSparks(const GameplayConfigProto& config) {
    const std::pair<const std::string*, float> presets[4] = {
        {&config.perfectSparkPreset, config.perfectSparkScaling},
        {&config.greatSparkPreset, config.greatSparkScaling},
        {&config.goodSparkPreset, config.goodSparkScaling},
        {&config.badSparkPreset, config.badSparkScaling},
    };
    sparkLayer->DestroyChildren();
    for (auto& emitter : emitters) emitter.reset();
    for (std::size_t i = 0; i < 4; ++i) {
        try {
            std::unique_ptr<Node> effect = MakeSparkEffect(*presets[i].first, presets[i].second);
            Node& node = sparkLayer->AddChild(std::move(effect));
            emitters[i] = std::make_unique<ParticleBurstEmitter>(node, static_cast<std::uint32_t>(random()));
        } catch (const std::exception& e) {
            // Judgments without an effect show no particles.
            Systemf::Log::Info(std::string("Spark effects not loaded: ") + e.what());
            break;
        }
    }
}

void GameplayLevelScheduler::BuildPlayfield() {
    OneOnlyGameplayManagerV2& manager = session->Manager();
    const Vec2 canvas = app.scene.CanvasSize();
    const std::span<const float> laneX = manager.LaneX();

    // Lanes: a faint strip under each lane, from the judge line up.
    for (std::size_t lane = 0; lane < laneX.size(); ++lane) {
        Node& strip = Engine::Ui::Panel(*lanesLayer, "Lane", {1, 1, 1, lane % 2 == 0 ? 0.045f : 0.03f});
        strip.rect.anchorMin = strip.rect.anchorMax = {0, 0};
        strip.rect.pivot = {0.5f, 0};
        strip.rect.anchoredPosition = {laneX[lane], manager.judgeHeight};
        strip.rect.sizeDelta = {manager.blockWidth, canvas.y - manager.judgeHeight};
        strip.image->raycastTarget = false;
        Node& centre = Engine::Ui::Panel(strip, "Centre", {1, 1, 1, 0.06f});
        centre.rect.anchorMin = {0.5f, 0};
        centre.rect.anchorMax = {0.5f, 1};
        centre.rect.sizeDelta = {2, 0};
        centre.image->raycastTarget = false;

        Node& flashNode = flashLayer->AddChild("Flash");
        flashNode.rect.anchorMin = flashNode.rect.anchorMax = {0, 0};
        flashNode.rect.pivot = {0.5f, 0};
        flashNode.rect.anchoredPosition = {laneX[lane], manager.judgeHeight};
        flashNode.rect.sizeDelta = {manager.blockWidth, 420};
        Engine::Image& light = flashNode.AddImage();
        light.texture = FlashTexture();
        light.raycastTarget = false;
        flashes.push_back(std::make_unique<FlashController>(flashNode));
    }

    judgeLine->rect.anchorMin = {0, 0};
    judgeLine->rect.anchorMax = {1, 0};
    judgeLine->rect.pivot = {0.5f, 0.5f};
    judgeLine->rect.anchoredPosition = {0, manager.judgeHeight};
    judgeLine->rect.sizeDelta = {0, std::max(manager.judgeThickness, 1.0f)};
    judgeLine->AddImage({1, 1, 1, 0.95f}).raycastTarget = false;
    Node& glow = Engine::Ui::Panel(*judgeLine, "Glow", {0.45f, 0.75f, 1, 0.22f});
    glow.rect.Fill(0, -8, 0, -8);
    glow.image->raycastTarget = false;
    // Below the line the lanes end: a darker floor.
    Node& floor = Engine::Ui::Panel(*lanesLayer, "Floor", {0, 0, 0, 0.35f});
    floor.rect.anchorMin = {0, 0};
    floor.rect.anchorMax = {1, 0};
    floor.rect.pivot = {0.5f, 0};
    floor.rect.sizeDelta = {0, manager.judgeHeight};
    floor.image->raycastTarget = false;

    blockLayer = std::make_unique<BlockSkinLayer>(*playfield, skin, manager.blockScaling);

    // Keyboard hints: the key of each lane below the judge line.
    if (applied.keyboardMode) {
        for (const KeyLane& key : applied.keyLanes) {
            if (key.lane < 0 || key.lane >= static_cast<std::int32_t>(laneX.size())) continue;
            Node& label = Engine::Ui::Label(*keyHintLayer, "KeyHint", key.key, 30);
            label.rect.anchorMin = label.rect.anchorMax = {0, 0};
            label.rect.pivot = {0.5f, 0};
            label.rect.anchoredPosition = {laneX[static_cast<std::size_t>(key.lane)], 0};
            label.rect.sizeDelta = {manager.blockWidth, std::max(manager.judgeHeight - 6, 24.0f)};
            label.text->color = {1, 1, 1, 0.55f};
        }
    }
}

void GameplayLevelScheduler::StartGame() {
    readyRunning = false;
    readyPage->SetActive(false);
    hasStarted = true;
}

void GameplayLevelScheduler::StepReady(float dt) {
    readyTime += dt;
    const float t = readyTime;
    Engine::RectTransform& text = readyText->rect;
    if (t < 0.5f) {
        readyPage->group->alpha = t / 0.5f;
        text.rotation.z = -180;
        return;
    }
    if (t < 1.5f) {
        readyPage->group->alpha = 1;
        const float turn = std::min((t - 0.5f) / 0.8f, 1.0f);
        text.rotation.z = -180 + 180 * Uif::Es::Calc(EsType::BackOut, turn);
        readyText->text->color.a = 1 - Uif::Es::Calc(EsType::QuadIn, std::min(t - 0.5f, 1.0f));
        return;
    }
    if (!readyTextSwapped) {
        readyTextSwapped = true;
        readyText->text->text = GO_TEXT;
        readyText->text->color.a = 1;
        text.rotation.z = 0;
    }
    if (t < 2.5f) {
        const float u = t - 1.5f;
        const float s = 1 + Uif::Es::Calc(EsType::CubicIn, u);
        text.scale = {s, s, 1};
        readyPage->group->alpha = 1 - Uif::Es::Calc(EsType::QuadIn, u);
        return;
    }
    StartGame();
}

void GameplayLevelScheduler::Update(float dt) {
    StepEffects(dt);
    if (readyRunning) StepReady(dt);
    if (endFade >= 0) {
        endFade -= dt;
        gameplayPage->group->alpha = std::max(endFade, 0.0f);
        if (endFade <= 0 && !leaving) {
            ReportScores(false);
            Leave(ctx.resultLevel);
        }
        return;
    }
    if (session == nullptr || !hasStarted || isPaused || hasEnded || leaving) return;
    StepPlay(dt);
}

void GameplayLevelScheduler::StepPlay(float dt) {
    if (!session->BeginFrame(dt)) {
        hasEnded = true;
        EndGame();
        return;
    }
    if (autoplay) {
        autoplay->Play();
    } else {
        RouteTouches();
        if (applied.keyboardMode) RouteKeys();
    }
    session->EndFrame();
    progressBar->SetProgress(session->Progress());
    sf2Synth->Panic();
    sf2Synth->DrainWarnings();
    blockLayer->Draw(session->Manager());
}

void GameplayLevelScheduler::RouteTouches() {
    OneOnlyGameplayManagerV2& manager = session->Manager();
    for (const Engine::Touch& touch : app.input.Touches()) {
        const Vec2 p = app.scene.ScreenToCanvas(touch.position);
        // A finger that pressed a control (the pause button) is the control's, not the play's.
        auto ui = std::find(uiFingers.begin(), uiFingers.end(), touch.fingerId);
        if (touch.phase == Engine::TouchPhase::Began && ui == uiFingers.end() && app.scene.HitTest(p) != nullptr) {
            uiFingers.push_back(touch.fingerId);
            continue;
        }
        if (ui != uiFingers.end()) {
            if (touch.phase == Engine::TouchPhase::Ended || touch.phase == Engine::TouchPhase::Canceled) {
                uiFingers.erase(ui);
            }
            continue;
        }
        switch (touch.phase) {
            case Engine::TouchPhase::Began: manager.ProcessTouchDown(touch.fingerId, p.x, p.y); break;
            case Engine::TouchPhase::Ended:
            case Engine::TouchPhase::Canceled: manager.ProcessTouchUp(touch.fingerId, p.x, p.y); break;
            case Engine::TouchPhase::Moved:
            case Engine::TouchPhase::Stationary: manager.ProcessTouchHold(touch.fingerId, p.x, p.y); break;
        }
    }
}

void GameplayLevelScheduler::RouteKeys() {
    OneOnlyGameplayManagerV2& manager = session->Manager();
    for (std::size_t i = 0; i < laneKeys.size() && i < applied.keyLanes.size(); ++i) {
        const Engine::KeyCode key = laneKeys[i];
        const KeyLane& lane = applied.keyLanes[i];
        if (app.input.GetKeyDown(key)) {
            manager.ProcessLaneDown(lane.touchId, lane.lane);
        } else if (app.input.GetKeyUp(key)) {
            manager.ProcessLaneUp(lane.touchId, lane.lane);
        } else if (app.input.GetKey(key)) {
            manager.ProcessLaneHold(lane.touchId, lane.lane);
        }
    }
}

void GameplayLevelScheduler::StepEffects(float dt) {
    for (auto& flash : flashes) flash->Update(dt);
    for (auto& emitter : emitters) {
        if (emitter) emitter->Update(dt);
    }
    if (progressBar) progressBar->Update(dt);

    auto scaleOf = [dt](TextFlash& flash) {
        if (!flash.scale.running) return;
        const float s = flash.scale.Step(dt);
        flash.node->rect.scale = {s, s, 1};
    };
    for (TextFlash* flash : {&scoreFlash, &additionFlash, &comboFlash, &judgmentFlash, &accuracyFlash}) scaleOf(*flash);
    if (judgmentFlash.alpha.running) judgmentFlash.node->text->color.a = judgmentFlash.alpha.Step(dt);
    if (additionFlash.alpha.running) additionFlash.node->text->color.a = additionFlash.alpha.Step(dt);
    if (additionFlash.moveX.running) additionFlash.node->rect.anchoredPosition.x = -128 + additionFlash.moveX.Step(dt);
    if (comboGroupAlpha.running) comboGroup->group->alpha = comboGroupAlpha.Step(dt);
    if (backgroundScale.running) {
        const float s = backgroundScale.Step(dt);
        background->rect.scale = {s, s, 1};
    }
    if (backgroundRotation.running) background->rect.rotation.z = backgroundRotation.Step(dt);

    if (hintTime > 0) {
        hintTime -= dt;
        hintNode->text->color.a = std::clamp(hintTime / 0.5f, 0.0f, 1.0f);
    }
    if (readyPageAlpha.running) readyPage->group->alpha = readyPageAlpha.Step(dt);
    if (configPageAlpha.running) configPageNode->group->alpha = configPageAlpha.Step(dt);
    if (pausePageAlpha.running) {
        pausePage->group->alpha = pausePageAlpha.Step(dt);
        if (!pausePageAlpha.running && resuming) {
            resuming = false;
            pausePage->SetActive(false);
            pauseButton->widget->interactable = true;
            isPaused = false;
            // Fingers and keys lifted while paused never sent their release.
            fingersDown.clear();
            for (const Engine::Touch& touch : app.input.Touches()) {
                if (touch.phase != Engine::TouchPhase::Ended && touch.phase != Engine::TouchPhase::Canceled) {
                    fingersDown.push_back(touch.fingerId);
                }
            }
            for (std::size_t i = 0; i < laneKeys.size() && i < applied.keyLanes.size(); ++i) {
                if (app.input.GetKey(laneKeys[i])) fingersDown.push_back(applied.keyLanes[i].touchId);
            }
            if (session && !autoplay) session->Manager().ReleaseHoldsExcept(fingersDown);
        }
    }
}

void GameplayLevelScheduler::EndGame() {
    // The session has logged "game end"; the page fades out, then the result level.
    endFade = 1;
}

void GameplayLevelScheduler::ReportScores(bool withdrew) {
    if (session == nullptr) return;
    PlayResult result = session->Scoring().ReportScores(static_cast<float>(app.Time() - startTime), withdrew);
    if (autoplay || settingsFailed) result.shouldUploadTrial = false;
    if (ctx.reportScores) ctx.reportScores(result);
}

void GameplayLevelScheduler::Leave(int level) {
    leaving = true;
    if (ctx.audioOutput != nullptr) ctx.audioOutput->SetCallback({});
    app.LoadLevel(level);
}

void GameplayLevelScheduler::OnFocus(bool focused) {
    if (!focused) OnPauseButtonClicked();
}

void GameplayLevelScheduler::OnPause(bool paused) {
    if (paused) OnPauseButtonClicked();
}

void GameplayLevelScheduler::OnConfigButtonClicked() {
    if (hasStarted || leaving || ctx.gameplayConfig == nullptr || configPageNode->Active()) return;
    if (configPage == nullptr) {
        configPage = std::make_unique<GameplayConfigPageScheduler>(*ctx.gameplayConfig);
        configPage->Build(*configPageNode, [this] { OnConfigPageBackButtonClicked(); },
                          [this] { OnConfigPageUndoButtonClicked(); });
    }
    // The ready animation stops, so the game does not start.
    readyRunning = false;
    configPageNode->SetActive(true);
    readyPageAlpha.Start(readyPage->group->alpha, 0, 0.5f);
    configPageAlpha.Start(0, 1, 0.5f);
    readyPage->group->interactable = false;
}

void GameplayLevelScheduler::OnConfigPageBackButtonClicked() {
    if (leaving) return;
    Leave(ctx.gameplayLevel);
}

void GameplayLevelScheduler::OnConfigPageUndoButtonClicked() {
    if (leaving || ctx.gameplayConfig == nullptr) return;
    *ctx.gameplayConfig = GameplayConfigProto::CreateDefault();
    Leave(ctx.gameplayLevel);
}

void GameplayLevelScheduler::OnPauseButtonClicked() {
    if (!hasStarted || isPaused || hasEnded || leaving || endFade >= 0) return;
    pauseButton->widget->interactable = false;
    isPaused = true;
    pausePage->SetActive(true);
    pausePageAlpha.Start(0, 1, 0.2f);
}

void GameplayLevelScheduler::OnResumeButtonClicked() {
    if (!isPaused || resuming || leaving) return;
    resuming = true;
    pausePageAlpha.Start(pausePage->group->alpha, 0, 0.2f);
}

void GameplayLevelScheduler::OnRestartButtonClicked() {
    if (leaving || hasEnded) return;
    ReportScores(true);
    Leave(ctx.gameplayLevel);
}

void GameplayLevelScheduler::OnStopButtonClicked() {
    if (leaving || hasEnded) return;
    ReportScores(true);
    Leave(ctx.songSelectLevel);
}

void GameplayLevelScheduler::OnLaneFlash(int lane, float x, float y, BlockType type, Color color, float alpha) {
    if (lane < 0 || lane >= static_cast<int>(flashes.size())) return;
    FlashController& flash = *flashes[static_cast<std::size_t>(lane)];
    flash.Node().rect.anchoredPosition = {x, y};
    flash.Node().image->color = {color.r, color.g, color.b, 1};
    flash.Dim(alpha);
}

void GameplayLevelScheduler::OnJudgment(Judgment judgment, bool touched, float x, float y) {
    const EColor color = JudgmentColor(judgment);
    Engine::Text& text = *judgmentFlash.node->text;
    text.text.assign(GetJudgmentText(judgment));
    text.color = color;
    judgmentFlash.scale.Start(1.1f, 1, 0.2f);
    judgmentFlash.alpha.Start(1, 0.5f, 0.2f);
    if (progressBar) progressBar->SetStrock(color);
    if (!touched) return;
    const std::size_t effect = judgment == Judgment::Perfect ? 0
                               : judgment == Judgment::Great ? 1
                               : judgment == Judgment::Good  ? 2
                                                             : 3;
    if (emitters[effect]) emitters[effect]->Emit(x, y);
    backgroundScale.Start(1.1f, 1, 0.4f, EsType::QuadOut);
    backgroundRotation.Start(x < 400 ? -2.0f : 2.0f, 0, 0.2f, EsType::QuadOut);
}

void GameplayLevelScheduler::OnScoreChanged(int score, int addition) {
    WriteGrouped(scoreFlash.node->text->text, score);
    WriteGrouped(additionFlash.node->text->text, addition, "+");
    scoreFlash.scale.Start(1.3f, 1, 0.2f);
    additionFlash.alpha.Start(1, 0, 0.2f);
    additionFlash.scale.Start(1.2f, 1, 0.2f);
    additionFlash.moveX.Start(80, 0, 0.2f, EsType::CubicIn);
}

void GameplayLevelScheduler::OnComboChanged(int combo) {
    if (combo < 6) return;
    WriteGrouped(comboFlash.node->text->text, combo);
    comboFlash.scale.Start(1.2f, 1, 0.2f);
    comboGroupAlpha.Start(1, 0.5f, 0.2f);
}

void GameplayLevelScheduler::OnComboCleared() { comboGroupAlpha.Start(comboGroup->group->alpha, 0, 0.2f); }

void GameplayLevelScheduler::OnAccuracyChanged(float accuracy) {
    WritePercent(accuracyFlash.node->text->text, accuracy);
    accuracyFlash.scale.Start(1.1f, 1, 0.2f);
}

void GameplayLevelScheduler::OnHint(std::string_view text) {
    hints.emplace_back(text);
    ShowHint(text);
}

void GameplayLevelScheduler::ShowHint(std::string_view text) {
    hintNode->text->text = Engine::EscapeMarkup(Systemf::BoundHintText(text));
    hintTime = 4.5f;
    hintNode->text->color.a = 1;
}

}  // namespace Lumavell::Levels::Gameplay
