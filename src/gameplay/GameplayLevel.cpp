/*
 * Runs one play of a piece as a single behaviour in the engine's scene. Start chooses a
 * synthesizer, builds the session on it, and then builds the scene from the lane layout the
 * session's manager has worked out. While playing, Update opens a session frame, feeds touches,
 * keys or autoplay to the manager, closes the frame and copies the manager's blocks onto pooled
 * scene nodes. Judgments, score and combo come back through the view callbacks, which change
 * texts, flashes and sparks. The result goes to the setup's callbacks once, either at the end of
 * the piece or when the player leaves from the pause page.
 */
#include "gameplay/GameplayLevel.h"

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <random>

#include "engine/Input.h"
#include "engine/KeyCode.h"
#include "engine/Node.h"
#include "engine/Particles.h"
#include "engine/Texture.h"
#include "gameplay/Autoplay.h"
#include "gameplay/GameplaySession.h"
#include "gameplay/GameplaySettings.h"
#include "synth/Sf2Synth.h"
#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Gameplay {

namespace {

using Engine::Node;
using Engine::Vec2;
using Storage::Protos::Json::V1::GameplayConfigProto;

// The level's own look of "Squre45": squares turned by 45 degrees, drawn in
// white so the block colours tint them; made here so no asset is needed.
using Engine::Color32;
using Engine::Texture;

// A diamond of the given size with a bright rim and a softer inside;
// `inner` leaves a hole (an instant block's inner image).
std::shared_ptr<Texture> Diamond(int size, float rim, float fillAlpha, bool hollow) {
    // The ground is white with zero alpha rather than black, so bilinear filtering at the border
    // blends only the alpha and leaves no dark fringe.
    auto texture = std::make_shared<Texture>(size, size, Color32{255, 255, 255, 0});
    const float half = static_cast<float>(size) / 2;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Distance from the centre as the sum of both axes, which gives a diamond: 0 in the
            // middle, 1 on the border. At size 64, pixel (0, 0) gives (31.5 + 31.5) / 32 = 1.97
            // and stays transparent, while pixel (32, 32) gives 1 / 32 = 0.03.
            const float d = (std::fabs(static_cast<float>(x) + 0.5f - half) + std::fabs(static_cast<float>(y) + 0.5f - half)) / half;
            if (d > 1) continue;
            // The rim is measured inwards from the border: with rim 0.18, everything beyond d =
            // 0.82 is opaque. The hole below 0.45 is cut afterwards and would win over a rim that
            // reached that far in.
            float alpha = d > 1 - rim ? 1.0f : fillAlpha;
            if (hollow && d < 0.45f) alpha = 0;
            // A soft edge of one pixel.
            const float edge = std::clamp((1 - d) * half, 0.0f, 1.0f);
            texture->SetPixel(x, y, {255, 255, 255, static_cast<std::uint8_t>(255 * alpha * edge)});
        }
    }
    texture->filterMode = Engine::FilterMode::Bilinear;
    return texture;
}

// A vertical band, brighter at its edges; repeats along its height.
std::shared_ptr<Texture> Band(int width, std::uint8_t alpha) {
    // The four rows are identical, so the band can repeat along its height without a visible seam.
    // With width 16, columns 0 and 15 are opaque and the fourteen between them have the given
    // alpha.
    auto texture = std::make_shared<Texture>(width, 4, Color32{255, 255, 255, alpha});
    for (int y = 0; y < 4; ++y) {
        texture->SetPixel(0, y, {255, 255, 255, 255});
        texture->SetPixel(width - 1, y, {255, 255, 255, 255});
    }
    // The fill of a long block asks for texture coordinates beyond 1, which need Repeat to tile
    // the band instead of stretching its last row.
    texture->wrapMode = Engine::WrapMode::Repeat;
    return texture;
}


// Textures by skin image name. The transparent comparator lets Get search with a string_view
// without building a string; an unknown name gives a null texture. Nodes share the textures, so
// changing a texture's pixels would show on every node that uses it.
struct LevelSkin {
    std::map<std::string, std::shared_ptr<Texture>, std::less<>> images;
    std::shared_ptr<Texture> Get(std::string_view imageName) const {
        auto found = images.find(imageName);
        return found == images.end() ? nullptr : found->second;
    }
};

// The keys must be the names that blocks and connects carry in skinName, because DrawBlocks looks
// them up here anew each frame.
LevelSkin MakeLevelSkin() {
    LevelSkin skin;
    skin.images[std::string(SkinNames::BLOCK_SHORT)] = Diamond(64, 0.18f, 0.55f, false);
    skin.images[std::string(SkinNames::BLOCK_INSTANT)] = Diamond(64, 0.3f, 0.25f, false);
    skin.images[std::string(SkinNames::BLOCK_INSTANT_INNER)] = Diamond(64, 0.3f, 0.25f, true);
    skin.images[std::string(SkinNames::BLOCK_LONG_START)] = Diamond(64, 0.18f, 0.8f, false);
    skin.images[std::string(SkinNames::BLOCK_LONG_END)] = Diamond(64, 0.25f, 0.3f, false);
    skin.images[std::string(SkinNames::BLOCK_LONG_FILL)] = Band(16, 110);
    skin.images[std::string(SkinNames::BLOCK_SHORT_CONNECT)] = Band(4, 200);
    skin.images[std::string(SkinNames::BLOCK_INSTANT_CONNECT)] = Band(4, 200);
    return skin;
}

// Copies the gameplay colour channel by channel into the engine's separate colour type.
Engine::Color ToEngine(Color c) { return {c.r, c.g, c.b, c.a}; }

// Stands in when there is no sound font or no open audio device, so the session has a synthesizer
// to talk to either way. It is not registered as an audio callback, and its Process leaves the
// buffer untouched.
class SilentSynth final : public Dozud::V3::IMidiSynth {
public:
    void NoteOff(int, std::uint8_t, std::uint8_t) override {}
    void NoteOn(int, std::uint8_t, std::uint8_t) override {}
    void Controller(int, std::uint8_t, std::uint8_t) override {}
    void ProgramChange(int, std::uint8_t) override {}
    void PitchBend(int, std::uint8_t, std::uint8_t) override {}
    void Reset() override {}
    void SetVolume(float) override {}
    void Process(std::span<float>) override {}
};

// Indexed by the numeric value of Judgment, so the order must follow that enum. The first four
// entries also colour the sparks.
constexpr std::array<Engine::Color, 5> JUDGMENT_COLORS = {
    Engine::Color{1.0f, 0.85f, 0.3f, 1},  // Perfect
    Engine::Color{0.4f, 1.0f, 0.5f, 1},   // Great
    Engine::Color{0.4f, 0.7f, 1.0f, 1},   // Good
    Engine::Color{0.8f, 0.45f, 1.0f, 1},  // Bad
    Engine::Color{0.9f, 0.3f, 0.3f, 1},   // Miss
};

// Anchors the rectangle to the parent's lower left corner with its pivot in the centre, so
// position is the middle of the rectangle in canvas units. That holds only for parents that fill
// the canvas, as the layers here do.
Node& AddRect(Node& parent, std::string name, Vec2 position, Vec2 size, Engine::Color color) {
    Node& node = parent.AddChild(std::move(name));
    node.rect.anchorMin = node.rect.anchorMax = {0, 0};
    node.rect.pivot = {0.5f, 0.5f};
    node.rect.anchoredPosition = position;
    node.rect.sizeDelta = size;
    node.AddImage(color).raycastTarget = false;
    return node;
}

// Makes an empty text at an anchor of the parent; a caller that needs another pivot sets it
// afterwards, as the key hints and the info text do.
Node& AddLabel(Node& parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size, float fontSize,
               Engine::TextAlign alignment) {
    Node& node = parent.AddChild(std::move(name));
    node.rect.At(anchor).Pos(position).Size(size);
    Engine::Text& text = node.AddText({}, fontSize);
    text.alignment = alignment;
    text.raycastTarget = false;
    return node;
}

// Moves from the ready wait to playing, in and out of pause, and finally to ended; the flags
// hasStarted, isPaused and hasEnded hold that state. It is also the view the session reports to,
// so session calls made during Update can land in the On... methods below.
class GameplayBehaviour final : public Engine::Behaviour, public IGameplayView {
public:
    GameplayBehaviour(Engine::Application& app, GameplayLevelSetup& setup) : app(app), setup(setup) {}

    // The back handler captures this and the audio callback captures a raw synthesizer pointer.
    // Both are removed in the destructor body, which runs before the members are destroyed.
    ~GameplayBehaviour() override {
        app.onBack.Unsubscribe(backSubscription);
        // The audio thread must be done with the synthesizer before it goes.
        if (setup.audio != nullptr) setup.audio->SetCallback({});
    }

    // The order matters: the session needs the synthesizer, and the scene reads lane positions and
    // applied settings from the finished session. The back handler comes last, when pausedText,
    // which it uses, exists.
    void Start() override {
        BuildSound();
        BuildSession();
        BuildScene();
        readyLeft = 1.5f;
        startTime = app.Time();
        backSubscription = app.onBack.Subscribe([this] { OnBack(); });
    }

    void Update(float dt) override {
        // This and the fading come before the early returns, so warnings are still drained and
        // flashes still die away while the level waits, is paused or has ended.
        if (sf2Synth) sf2Synth->DrainWarnings();
        UpdateFlashes(dt);
        if (hasEnded) {
            if (app.input.GetKeyDown(Engine::KeyCode::R) && setup.onRestart) setup.onRestart();
            return;
        }
        if (!hasStarted) {
            readyLeft -= dt;
            // The wait starts at 1.5 seconds, so "Ready" shows for the first second and the second
            // text for the remaining half. The frame that ends the wait still returns; the session
            // takes its first step in the next Update.
            readyText->text->text = readyLeft > 0.5f ? "Ready" : "\u2669\u30fd(\u30fb\u03c9\u30fb\u30fd*)\u266c";
            if (readyLeft <= 0) {
                hasStarted = true;
                readyText->SetActive(false);
            }
            return;
        }
        // The piece stands still in a pause simply because BeginFrame is not reached.
        if (isPaused) {
            // From the pause page: again or leave, both reported as withdrawn.
            if (app.input.GetKeyDown(Engine::KeyCode::R)) Leave(setup.onRestart);
            else if (app.input.GetKeyDown(Engine::KeyCode::Q)) Leave(setup.onStop);
            return;
        }

        // A false return means there is nothing left to play, and the result page takes over in
        // the same frame, with no input or drawing after it.
        if (!session->BeginFrame(dt)) {
            EndGame();
            return;
        }
        ticks = session->Sequencer().ticks;
        RouteInput();
        session->EndFrame();
        if (sf2Synth) sf2Synth->Panic();
        DrawBlocks();
        SetProgress(session->Progress());
    }

    // The view.
    void OnLaneFlash(int lane, float x, float y, BlockType, Color color, float alpha) override {
        // A lane without a flash node is ignored. The list is filled by BuildScene, so a call
        // before that also ends here.
        if (lane < 0 || lane >= static_cast<int>(flashes.size())) return;
        Flash& flash = flashes[static_cast<std::size_t>(lane)];
        flash.node->rect.anchoredPosition = {x, y};
        flash.node->image->color = ToEngine(color);
        flash.node->group->alpha = alpha;
        // Alpha lost per second: a flash that starts at 1 is gone after 0.4 seconds. A new flash
        // in the same lane simply replaces the fading one.
        flash.dimRate = 2.5f;
    }
    void OnJudgment(Judgment judgment, bool touched, float x, float y) override {
        const Engine::Color color = JUDGMENT_COLORS[static_cast<std::size_t>(judgment)];
        judgmentText->text->text = std::string(GetJudgmentText(judgment));
        judgmentText->text->color = color;
        // Restarts the fade in UpdateFlashes, and the stroke below keeps the colour that
        // SetProgress paints into the strip until the next judgment.
        judgmentFade = 1;
        stroke = color;
        if (touched) {
            // There are only four spark nodes, so a touched Miss borrows the one for Bad; its own
            // index would lie past the end of the array.
            const Judgment spark = judgment == Judgment::Miss ? Judgment::Bad : judgment;
            sparks[static_cast<std::size_t>(spark)]->particles->Emit(14, {x, y});
        }
    }
    void OnScoreChanged(int score, int) override { scoreText->text->text = Systemf::Format("{0:N0}", score); }
    void OnComboChanged(int combo) override {
        // Combos below 6 show nothing, so a 5 leaves the text empty and a 6 is the first number to
        // appear.
        comboText->text->text = combo >= 6 ? Systemf::Format("{0:N0}", combo) : std::string();
    }
    void OnComboCleared() override { comboText->text->text.clear(); }
    void OnAccuracyChanged(float accuracy) override { accuracyText->text->text = Systemf::Format("{0:P}", accuracy); }
    void OnHint(std::string_view text) override { infoText->text->text += "\n" + std::string(text); }

private:
    // The scene's flash node for one lane, not owned here, and the speed at which its alpha falls.
    struct Flash {
        Node* node = nullptr;
        float dimRate = 0;
    };
    // The scene nodes that draw one block. Fill and tail are shown only while the block is a long
    // one.
    struct BlockNodes {
        Node* head = nullptr;
        Node* fill = nullptr;
        Node* tail = nullptr;
    };

    // Sets synth to the sound font synthesizer or to the silent one, so it is never null
    // afterwards.
    void BuildSound() {
        if (setup.soundFont && setup.audio != nullptr && setup.audio->IsOpen()) {
            // Rendering at the device's own rate keeps the pitch and tempo of the samples right,
            // since the callback writes straight into the device's buffer.
            const float rate = static_cast<float>(setup.audio->GetConfiguration().sampleRate);
            sf2Synth = std::make_unique<Dozud::V3::Sf2Synth>(setup.soundFont, rate, setup.synthVoices);
            sf2Synth->SetVolume(setup.synthVolume);
            synth = sf2Synth.get();
            // From here the audio thread calls Process on its own, which is why the volume is set
            // before the callback is installed.
            setup.audio->SetCallback([s = sf2Synth.get()](std::span<float> buffer) { s->Process(buffer); });
        } else {
            synth = &silent;
        }
    }

    // Creates the session, sorts the sequences, applies the settings, turns key names into codes
    // and only then starts the session, so that it starts with its lanes and sequences in place.
    void BuildSession() {
        GameplaySession::Options options;
        const Vec2 canvas = app.scene.CanvasSize();
        options.canvasWidth = canvas.x;
        options.canvasHeight = canvas.y;
        GameplayConfigProto& config = *setup.gameplayConfig;
        options.playbackSpeed = config.playbackSpeed;
        session = std::make_unique<GameplaySession>(*setup.collection, *synth, *this, options);

        // The track configuration: programs, the player's sequences and the
        // ones that sound by themselves.
        std::vector<const Sequence*> game, background;
        const auto& sequences = setup.collection->sequences;
        for (const auto& entry : setup.trackConfig.sequenceStateList) {
            // Entries that point at no sequence of this piece are skipped whole, including their
            // program change.
            if (entry.sequenceIndex < 0 || entry.sequenceIndex >= static_cast<std::int32_t>(sequences.size())) continue;
            // Only the low byte of the override is sent, so 261 would arrive as 5. A muted entry
            // still sets its program.
            synth->ProgramChange(entry.channel, static_cast<std::uint8_t>(entry.programOverride & 0xFF));
            const Sequence* sequence = &sequences[static_cast<std::size_t>(entry.sequenceIndex)];
            if (entry.shouldUseInGame) game.push_back(sequence);
            // A sequence in the game also sounds by itself unless performing mode is on, where its
            // notes are left to the player. An unmuted game sequence is thus in both lists with
            // the mode off and in the game list alone with it on. Muting affects only the
            // background list.
            if (!entry.isMuted && (!entry.shouldUseInGame || !config.performingMode)) background.push_back(sequence);
        }
        // Keeps program changes in the piece from undoing the ones chosen above. Set before the
        // loop, it would block those too.
        if (sf2Synth) sf2Synth->ignoreProgramChange = true;
        session->SetSequences(game, background);

        std::mt19937 random(std::random_device{}());
        try {
            applied = ApplyGameplayConfig(
                config, session->Manager(), session->Scoring(),
                [](std::string_view name) { return Engine::KeyCodeFromName(name).has_value(); }, random);
        } catch (const std::exception& e) {
            // The play goes on with the defaults and is not uploaded.
            Systemf::Log::Error(Systemf::Format("Gameplay settings could not be applied: {0}", e.what()));
            // The defaults go into a local record, so the player's own settings are not
            // overwritten here. An exception from this second attempt is not caught and leaves
            // Start.
            GameplayConfigProto defaults = GameplayConfigProto::CreateDefault();
            applied = ApplyGameplayConfig(defaults, session->Manager(), session->Scoring(),
                                          [](std::string_view name) { return Engine::KeyCodeFromName(name).has_value(); },
                                          random);
            settingsFailed = true;
        }
        for (const KeyLane& key : applied.keyLanes) {
            // A name without a key code gets no entry and can't be pressed, though its lane stays
            // in applied.keyLanes and still gets a hint label.
            if (auto code = Engine::KeyCodeFromName(key.key)) keys.push_back({*code, key.lane, key.touchId});
        }
        session->Start();
        const auto& chart = session->Manager().Chart();
        Systemf::Log::Info(Systemf::Format("chart: {0} blocks from tick {1}", chart.size(),
                                           chart.empty() ? 0 : chart.front().note->start));
        if (settingsFailed) session->Scoring().shouldUploadTrial = false;
        if (setup.autoplay) autoplay = std::make_unique<AutoplayPlayer>(session->Manager(), session->Scoring());
    }

    // Needs a finished session: lane positions, block width and judge height come from its
    // manager. Nodes that change later are kept as raw pointers, while the scene owns them.
    void BuildScene() {
        Node& root = app.scene.root;
        Node& canvas = root.AddChild("Gameplay");
        canvas.rect.Fill();
        const OneOnlyGameplayManagerV2& manager = session->Manager();
        const Vec2 size = app.scene.CanvasSize();

        // Lanes: faint guides, the flashes, the judge line.
        Node& lanes = canvas.AddChild("Lanes");
        lanes.rect.Fill();
        for (std::size_t i = 0; i < manager.LaneX().size(); ++i) {
            AddRect(lanes, "Lane" + std::to_string(i), {manager.LaneX()[i], size.y / 2}, {1, size.y}, {1, 1, 1, 0.06f});
        }
        for (std::size_t i = 0; i < manager.LaneX().size(); ++i) {
            // Centred on the judge line and twice its height, so the flash reaches from the bottom
            // edge to as far above the line: a judge height of 60 covers 0 to 120. The group's
            // alpha starts at 0, which hides it until OnLaneFlash.
            Node& flash = AddRect(lanes, "Flash" + std::to_string(i), {manager.LaneX()[i], manager.judgeHeight},
                                  {manager.blockWidth, manager.judgeHeight * 2}, {1, 1, 1, 1});
            flash.AddGroup().alpha = 0;
            // Pushed in lane order, because OnLaneFlash uses the lane number as the index.
            flashes.push_back({&flash, 0});
        }
        AddRect(lanes, "JudgeLine", {size.x / 2, manager.judgeHeight}, {size.x, manager.judgeThickness}, {1, 1, 1, 0.9f});
        connectLayer = &canvas.AddChild("Connects");
        connectLayer->rect.Fill();
        blockLayer = &canvas.AddChild("Blocks");
        blockLayer->rect.Fill();
        if (applied.keyboardMode) {
            for (const KeyLane& key : applied.keyLanes) {
                Node& hint = AddLabel(canvas, "Key" + key.key, {0, 0}, {manager.LaneX()[static_cast<std::size_t>(key.lane)], 20},
                                      {80, 40}, 22, Engine::TextAlign::MiddleCenter);
                hint.rect.pivot = {0.5f, 0.5f};
                hint.text->text = key.key;
                hint.text->color = {1, 1, 1, 0.5f};
            }
        }

        // Sparks: one burst per judgment kind.
        for (std::size_t j = 0; j < 4; ++j) {
            Node& spark = canvas.AddChild("Spark" + std::to_string(j));
            spark.rect.Fill();
            Engine::ParticleSystem& particles = spark.AddParticles();
            particles.startColor = JUDGMENT_COLORS[j];
            particles.endColor = {JUDGMENT_COLORS[j].r, JUDGMENT_COLORS[j].g, JUDGMENT_COLORS[j].b, 0};
            // Better judgments get bigger sparks: 26 for Perfect, then 22, 18 and 14 for Bad.
            particles.startSize = 14 + 4 * static_cast<float>(3 - j);
            // Without bursts of its own the system throws particles only when OnJudgment emits
            // them.
            particles.bursts.clear();
            sparks[j] = &spark;
        }

        // Texts.
        scoreText = &AddLabel(canvas, "Score", {1, 1}, {-20, -16}, {400, 48}, 40, Engine::TextAlign::UpperRight);
        scoreText->text->text = "0";
        accuracyText = &AddLabel(canvas, "Accuracy", {1, 1}, {-20, -64}, {400, 32}, 24, Engine::TextAlign::UpperRight);
        comboText = &AddLabel(canvas, "Combo", {0.5f, 0.5f}, {0, 60}, {400, 80}, 64, Engine::TextAlign::MiddleCenter);
        judgmentText = &AddLabel(canvas, "Judgment", {0.5f, 0.5f}, {0, -10}, {400, 48}, 36, Engine::TextAlign::MiddleCenter);
        infoText = &AddLabel(canvas, "Info", {0, 1}, {20, -16}, {700, 120}, 22, Engine::TextAlign::UpperLeft);
        infoText->rect.pivot = {0, 1};
        std::string info = setup.subtitle + "\n" + setup.title + "\n" + std::string(ToString(setup.gameplayConfig->difficultyPreset));
        if (setup.autoplay) info += "\nAUTOPLAY";
        infoText->text->text = info;
        for (const std::string& hint : applied.hints) infoText->text->text += "\n" + hint;
        readyText = &AddLabel(canvas, "Ready", {0.5f, 0.5f}, {0, 0}, {800, 120}, 72, Engine::TextAlign::MiddleCenter);
        pausedText = &AddLabel(canvas, "Paused", {0.5f, 0.5f}, {0, 0}, {900, 200}, 64, Engine::TextAlign::MiddleCenter);
        pausedText->text->text = "PAUSED\n<size=28>Escape: resume   R: again   Q: menu</size>";
        pausedText->SetActive(false);
        resultText = &AddLabel(canvas, "Result", {0.5f, 0.5f}, {0, 0}, {900, 500}, 32, Engine::TextAlign::MiddleCenter);
        resultText->SetActive(false);

        // Progress: a strip of 100 cells keeping the colour of the latest judgment at each point.
        progressTexture = std::make_shared<Engine::Texture>(100, 1, Engine::Color32{0, 0, 0, 255});
        // Point filtering keeps neighbouring cells from blending their judgment colours.
        progressTexture->filterMode = Engine::FilterMode::Point;
        // Centred one unit below the top edge and two units high, it fills the topmost two units.
        // The left pivot set next makes it grow to the right from a width of 0.
        progressBar = &AddRect(canvas, "Progress", {0, size.y - 1}, {0, 2}, Engine::Color::White());
        progressBar->rect.pivot = {0, 0.5f};
        progressBar->image->texture = progressTexture;
        canvasWidth = size.x;
    }

    // The size is a placeholder that DrawBlocks overwrites as soon as the node is shown.
    Node& NewSkinNode(Node& layer, std::string_view imageName) {
        Node& node = AddRect(layer, std::string(imageName), {0, 0}, {100, 100}, Engine::Color::White());
        node.image->texture = skin.Get(imageName);
        return node;
    }

    // Node i draws whatever block has index i in this frame. A block can change its index between
    // frames, so position, colour and size are written anew each time. The pools grow to the
    // largest count seen and surplus nodes are only switched off.
    void DrawBlocks() {
        const OneOnlyGameplayManagerV2& manager = session->Manager();
        const float size = manager.blockWidth;
        const std::int32_t count = manager.BlockCount();
        while (static_cast<std::int32_t>(blockNodes.size()) < count) {
            BlockNodes nodes;
            nodes.fill = &NewSkinNode(*blockLayer, SkinNames::BLOCK_LONG_FILL);
            nodes.tail = &NewSkinNode(*blockLayer, SkinNames::BLOCK_LONG_END);
            nodes.head = &NewSkinNode(*blockLayer, SkinNames::BLOCK_SHORT);
            blockNodes.push_back(nodes);
        }
        for (std::size_t i = 0; i < blockNodes.size(); ++i) {
            BlockNodes& nodes = blockNodes[i];
            const bool live = static_cast<std::int32_t>(i) < count;
            if (nodes.head->Active() != live) nodes.head->SetActive(live);
            // Fill and tail have to be hidden too, since the last block drawn with these nodes may
            // have been a long one.
            if (!live) {
                if (nodes.fill->Active()) nodes.fill->SetActive(false);
                if (nodes.tail->Active()) nodes.tail->SetActive(false);
                continue;
            }
            const Block& block = manager.BlockAt(static_cast<std::int32_t>(i));
            const Engine::Color color = ToEngine(block.color);
            nodes.head->image->texture = skin.Get(block.skinName);
            nodes.head->image->color = color;
            // Blocks are drawn half as high as wide, and instant ones at 0.8 of the width: with a
            // block width of 120 that is 96 by 48 instead of 120 by 60.
            const float headSize = block.type == BlockType::INSTANT ? size * 0.8f : size;
            nodes.head->rect.sizeDelta = {headSize, headSize * 0.5f};
            nodes.head->rect.anchoredPosition = {block.posX, block.posY};
            const bool isLong = block.type == BlockType::LONG;
            if (nodes.fill->Active() != isLong) nodes.fill->SetActive(isLong);
            if (nodes.tail->Active() != isLong) nodes.tail->SetActive(isLong);
            if (isLong) {
                // A tail that is below the head would give a negative height; the fill then
                // shrinks to nothing.
                const float height = std::max(block.tailY - block.posY, 0.0f);
                nodes.fill->image->color = color;
                nodes.fill->rect.sizeDelta = {size * 0.5f, height};
                // The pivot is in the centre, so the fill moves up by half its height to begin at
                // the head.
                nodes.fill->rect.anchoredPosition = {block.posX, block.posY + height / 2};
                // One repeat of the band per 16 units keeps its pattern the same size on any
                // length: a height of 160 shows 10 repeats. The small lower limit keeps the
                // texture area from being empty.
                nodes.fill->image->uvRect = {0, 0, 1, std::max(height / 16, 0.001f)};
                nodes.tail->image->color = color;
                nodes.tail->rect.sizeDelta = {size * 0.6f, size * 0.3f};
                nodes.tail->rect.anchoredPosition = {block.posX, block.tailY};
            }
        }

        const std::int32_t connects = manager.ConnectCount();
        while (static_cast<std::int32_t>(connectNodes.size()) < connects) {
            Node& node = NewSkinNode(*connectLayer, SkinNames::BLOCK_INSTANT_CONNECT);
            // With the pivot at the middle of the lower edge, a connect starts at its own
            // position, extends by its height and turns around that starting point.
            node.rect.pivot = {0.5f, 0};
            connectNodes.push_back(&node);
        }
        for (std::size_t i = 0; i < connectNodes.size(); ++i) {
            Node& node = *connectNodes[i];
            const bool live = static_cast<std::int32_t>(i) < connects;
            if (node.Active() != live) node.SetActive(live);
            if (!live) continue;
            const Connect& connect = manager.ConnectAt(static_cast<std::int32_t>(i));
            node.image->texture = skin.Get(connect.skinName);
            node.image->color = ToEngine(connect.color);
            node.rect.anchoredPosition = {connect.posX, connect.posY};
            node.rect.sizeDelta = {4 * manager.blockScaling, connect.height};
            node.rect.rotation.z = connect.rotation;
        }
    }

    // Runs between BeginFrame and EndFrame. Autoplay replaces the player's input completely;
    // otherwise each finger and each key results in at most one call per frame.
    void RouteInput() {
        OneOnlyGameplayManagerV2& manager = session->Manager();
        if (autoplay) {
            autoplay->Play();
            return;
        }
        for (const Engine::Touch& touch : app.input.Touches()) {
            // The manager compares touches with lanes and blocks in canvas units, so screen
            // positions are converted first.
            const Vec2 p = app.scene.ScreenToCanvas(touch.position);
            switch (touch.phase) {
                case Engine::TouchPhase::Began: manager.ProcessTouchDown(touch.fingerId, p.x, p.y); break;
                case Engine::TouchPhase::Ended:
                case Engine::TouchPhase::Canceled: manager.ProcessTouchUp(touch.fingerId, p.x, p.y); break;
                default: manager.ProcessTouchHold(touch.fingerId, p.x, p.y); break;
            }
        }
        for (const Key& key : keys) {
            // The press is tested before the hold because a key also counts as held in the frame
            // it goes down; the other way round, the press would be lost. The touchId plays the
            // part of a finger id.
            if (app.input.GetKeyDown(key.code)) manager.ProcessLaneDown(key.touchId, key.lane);
            else if (app.input.GetKeyUp(key.code)) manager.ProcessLaneUp(key.touchId, key.lane);
            else if (app.input.GetKey(key.code)) manager.ProcessLaneHold(key.touchId, key.lane);
        }
    }

    // Back leaves the level once the result is showing, does nothing during the ready wait, and
    // otherwise switches the pause on or off.
    void OnBack() {
        if (hasEnded) {
            if (setup.onStop) setup.onStop();
            return;
        }
        if (!hasStarted) return;
        isPaused = !isPaused;
        pausedText->SetActive(isPaused);
        if (!isPaused) {
            // Fingers and keys lifted while paused sent no up event to the manager.
            std::vector<std::int32_t> down;
            for (const Engine::Touch& touch : app.input.Touches()) down.push_back(touch.fingerId);
            for (const Key& key : keys) {
                if (app.input.GetKey(key.code)) down.push_back(key.touchId);
            }
            // The list holds the fingers and keys still down at this moment, so their holds go on
            // and the manager lets go of the others.
            session->Manager().ReleaseHoldsExcept(down);
        }
    }

    // The left flag lets the result be reported only once, even if a key is pressed again before
    // the level is gone. onEnd runs before next, so the result is handed over before a restart or
    // the menu replaces the level, and no member is used after next.
    void Leave(const std::function<void()>& next) {
        if (left) return;
        left = true;
        const PlayResult result = session->Scoring().ReportScores(static_cast<float>(app.Time() - startTime), true);
        if (setup.onEnd) setup.onEnd(result);
        if (next) next();
    }

    void UpdateFlashes(float dt) {
        for (Flash& flash : flashes) {
            float& alpha = flash.node->group->alpha;
            if (alpha > 0) alpha = std::max(alpha - flash.dimRate * dt, 0.0f);
        }
        if (judgmentFade > 0) {
            judgmentFade = std::max(judgmentFade - dt * 2, 0.0f);
            // The text dims from full to half alpha within half a second and then stays there
            // until the next judgment.
            judgmentText->text->color.a = 0.5f + 0.5f * judgmentFade;
        }
    }

    // Width and texture area grow together, so a painted cell keeps its place on the screen. At
    // progress 0.25 the bar covers a quarter of the canvas, shows the first quarter of the texture
    // and paints cell 25; at 1.0 the clamp turns cell 100 into the last one, 99.
    void SetProgress(float progress) {
        progressBar->rect.sizeDelta = {canvasWidth * progress, 2};
        progressBar->image->uvRect = {0, 0, progress, 1};
        const int cell = std::clamp(static_cast<int>(100 * progress), 0, 99);
        progressTexture->SetPixelColor(cell, 0, stroke);
    }

    // Reports the play as finished rather than withdrawn. Setting left blocks a second report
    // through Leave, and hasEnded makes Update listen only for a restart from then on.
    void EndGame() {
        hasEnded = true;
        Systemf::Log::Info("game end");
        left = true;
        // The time counts from Start, so it includes the ready wait. Subtracting in double before
        // the cast keeps it exact even when the application has run for long.
        const PlayResult result = session->Scoring().ReportScores(static_cast<float>(app.Time() - startTime), false);
        // With no measured offsets there is no average or spread to show, so a dash takes their
        // place.
        std::string average = result.offsetCount > 0 ? Systemf::Format("{0:F3} s", result.offsetAverage) : "-";
        std::string spread = result.offsetCount > 0 ? Systemf::Format("{0:F3} s", result.offsetStd) : "-";
        resultText->text->text = Systemf::Format(
            "<b>{0:N0}</b>\n{1:P}   max combo {2:N0}\nPERFECT {3:N0}  GREAT {4:N0}  GOOD {5:N0}  BAD {6:N0}  MISS {7:N0}\n"
            "early {8:N0}  late {9:N0}  offset {10} ± {11}\n\nR: again   Escape: menu",
            result.score, result.accuracy, result.maxComboCount, result.perfectCount, result.greatCount,
            result.goodCount, result.badCount, result.missCount, result.earlyCount, result.lateCount, average, spread);
        resultText->SetActive(true);
        blockLayer->SetActive(false);
        connectLayer->SetActive(false);
        if (setup.onEnd) setup.onEnd(result);
    }

    // One playable key with its code already looked up, so RouteInput needs no name search per
    // frame.
    struct Key {
        Engine::KeyCode code;
        std::int32_t lane;
        std::int32_t touchId;
    };

    Engine::Application& app;
    // Held by reference, as are the callbacks and the settings in it, so the caller must keep the
    // setup alive as long as the level.
    GameplayLevelSetup& setup;
    SilentSynth silent;
    // Declared before the session, so it is destroyed after the session and autoplay that were
    // built on it.
    std::unique_ptr<Dozud::V3::Sf2Synth> sf2Synth;
    // Points at sf2Synth or silent and owns neither.
    Dozud::V3::IMidiSynth* synth = nullptr;
    std::unique_ptr<GameplaySession> session;
    std::unique_ptr<AutoplayPlayer> autoplay;
    AppliedGameplaySettings applied;
    bool settingsFailed = false;
    std::vector<Key> keys;
    LevelSkin skin = MakeLevelSkin();

    Node* blockLayer = nullptr;
    Node* connectLayer = nullptr;
    std::vector<BlockNodes> blockNodes;
    std::vector<Node*> connectNodes;
    std::vector<Flash> flashes;
    std::array<Node*, 4> sparks{};
    Node* scoreText = nullptr;
    Node* accuracyText = nullptr;
    Node* comboText = nullptr;
    Node* judgmentText = nullptr;
    Node* infoText = nullptr;
    Node* readyText = nullptr;
    Node* pausedText = nullptr;
    Node* resultText = nullptr;
    Node* progressBar = nullptr;
    std::shared_ptr<Engine::Texture> progressTexture;
    float canvasWidth = 0;
    // The colour of the latest judgment; black until the first one, like the untouched cells of
    // the strip.
    Engine::Color stroke = Engine::Color::Black();
    float judgmentFade = 0;
    float readyLeft = 0;
    float ticks = 0;
    bool hasStarted = false, isPaused = false, hasEnded = false, left = false;
    double startTime = 0;
    int backSubscription = 0;
};

}  // namespace

// Checks the two pointers that BuildSession dereferences and throws before anything is added to
// the application. A missing sound font or audio device is no error, as the level then plays
// silently. The behaviour keeps references to both arguments.
void BuildGameplayLevel(Engine::Application& app, GameplayLevelSetup& setup) {
    if (!setup.collection) throw std::invalid_argument("Gameplay level: no piece to play");
    if (setup.gameplayConfig == nullptr) throw std::invalid_argument("Gameplay level: no gameplay settings");
    app.Add(std::make_unique<GameplayBehaviour>(app, setup));
}

}  // namespace Lumavell::Levels::Gameplay
