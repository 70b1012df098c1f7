#include "gameplay/screens/Playfield.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/Ui.h"
#include "toolkit/Easing.h"
#include "toolkit/Log.h"

namespace Lumavell::Levels::Gameplay {

using Engine::Node;
using Uif::EsType;

namespace {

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
                t->SetPixel(x, y, {255, 255, 255, Uif::ColorByte(a)});
            }
        }
        t->name = "lane flash";
        return t;
    }();
    return texture;
}

// Places a node by its bottom-centre at (x, y) from the canvas's lower-left corner.
void PlaceOnLane(Node& node, float x, float y, Engine::Vec2 size) {
    node.rect.anchorMin = node.rect.anchorMax = {0, 0};
    node.rect.pivot = {0.5f, 0};
    node.rect.anchoredPosition = {x, y};
    node.rect.sizeDelta = size;
}

}  // namespace

Playfield::Playfield(Node& root, std::shared_ptr<Engine::Texture> backgroundTexture) {
    background = &root.AddChild("Background");
    background->rect.Fill(-80, -80, -80, -80);
    Engine::Image& bg = background->AddImage();
    bg.raycastTarget = false;
    if (backgroundTexture) {
        bg.texture = std::move(backgroundTexture);
        bg.color = {0.4f, 0.4f, 0.45f, 1};
    } else {
        bg.texture = BackgroundTexture();
    }

    page = &root.AddChild("Gameplay");
    page->rect.Fill();
    page->AddGroup();
    lanesLayer = &page->AddChild("Lanes");
    flashLayer = &page->AddChild("Flashes");
    judgeLine = &page->AddChild("JudgeLine");
    blocksLayer = &page->AddChild("Playfield");
    keyHintLayer = &page->AddChild("KeyHints");
    sparkLayer = &page->AddChild("Sparks");
    for (Node* layer : {lanesLayer, flashLayer, blocksLayer, keyHintLayer, sparkLayer}) layer->rect.Fill();
}

void Playfield::LoadSparks(const JudgmentSparks& sparks, std::mt19937& random) {
    const SparkChoice* choices[4] = {&sparks.perfect, &sparks.great, &sparks.good, &sparks.bad};
    sparkLayer->DestroyChildren();
    for (auto& emitter : emitters) emitter.reset();
    for (std::size_t i = 0; i < emitters.size(); ++i) {
        try {
            std::unique_ptr<Node> effect = MakeSparkEffect(choices[i]->preset, choices[i]->scaling);
            Node& node = sparkLayer->AddChild(std::move(effect));
            emitters[i] = std::make_unique<ParticleBurstEmitter>(node, static_cast<std::uint32_t>(random()));
        } catch (const std::exception& e) {
            Systemf::Log::Info(std::string("Spark effects not loaded: ") + e.what());
            break;
        }
    }
}

void Playfield::Build(const LaneLayout& lanes, const BlockSkinImages& skin, const AppliedGameplaySettings& applied,
                      float canvasHeight) {
    const std::vector<float>& laneX = lanes.laneX;
    // A faint strip under each lane, from the judge line up, and its flash.
    for (std::size_t lane = 0; lane < laneX.size(); ++lane) {
        Node& strip = Engine::Ui::Panel(*lanesLayer, "Lane", {1, 1, 1, lane % 2 == 0 ? 0.045f : 0.03f});
        PlaceOnLane(strip, laneX[lane], lanes.judgeHeight, {lanes.blockWidth, canvasHeight - lanes.judgeHeight});
        strip.image->raycastTarget = false;
        Node& centre = Engine::Ui::Panel(strip, "Centre", {1, 1, 1, 0.06f});
        centre.rect.anchorMin = {0.5f, 0};
        centre.rect.anchorMax = {0.5f, 1};
        centre.rect.sizeDelta = {2, 0};
        centre.image->raycastTarget = false;

        Node& flashNode = flashLayer->AddChild("Flash");
        PlaceOnLane(flashNode, laneX[lane], lanes.judgeHeight, {lanes.blockWidth, 420});
        Engine::Image& light = flashNode.AddImage();
        light.texture = FlashTexture();
        light.raycastTarget = false;
        flashes.push_back(std::make_unique<FlashController>(flashNode));
    }

    judgeLine->rect.anchorMin = {0, 0};
    judgeLine->rect.anchorMax = {1, 0};
    judgeLine->rect.pivot = {0.5f, 0.5f};
    judgeLine->rect.anchoredPosition = {0, lanes.judgeHeight};
    judgeLine->rect.sizeDelta = {0, std::max(lanes.judgeThickness, 1.0f)};
    judgeLine->AddImage({1, 1, 1, 0.95f}).raycastTarget = false;
    Node& glow = Engine::Ui::Panel(*judgeLine, "Glow", {0.45f, 0.75f, 1, 0.22f});
    glow.rect.Fill(0, -8, 0, -8);
    glow.image->raycastTarget = false;
    // Below the line the lanes end: a darker floor.
    Node& floor = Engine::Ui::Panel(*lanesLayer, "Floor", {0, 0, 0, 0.35f});
    floor.rect.anchorMin = {0, 0};
    floor.rect.anchorMax = {1, 0};
    floor.rect.pivot = {0.5f, 0};
    floor.rect.sizeDelta = {0, lanes.judgeHeight};
    floor.image->raycastTarget = false;

    blockLayer = std::make_unique<BlockSkinLayer>(*blocksLayer, skin, lanes.blockScaling);

    // Keyboard play: the key of each lane below the judge line.
    if (!applied.keyboardMode) return;
    for (const KeyLane& key : applied.keyLanes) {
        if (key.lane < 0 || key.lane >= static_cast<std::int32_t>(laneX.size())) continue;
        Node& label = Engine::Ui::Label(*keyHintLayer, "KeyHint", key.key, 30);
        PlaceOnLane(label, laneX[static_cast<std::size_t>(key.lane)], 0,
                    {lanes.blockWidth, std::max(lanes.judgeHeight - 6, 24.0f)});
        label.text->color = {1, 1, 1, 0.55f};
    }
}

void Playfield::FlashLane(int lane, float x, float y, Color color, float alpha) {
    if (lane < 0 || lane >= static_cast<int>(flashes.size())) return;
    FlashController& flash = *flashes[static_cast<std::size_t>(lane)];
    flash.Node().rect.anchoredPosition = {x, y};
    flash.Node().image->color = {color.r, color.g, color.b, 1};
    flash.Dim(alpha);
}

void Playfield::Burst(Judgment judgment, float x, float y) {
    const std::size_t effect = judgment == Judgment::Perfect ? 0
                               : judgment == Judgment::Great ? 1
                               : judgment == Judgment::Good  ? 2
                                                             : 3;
    if (emitters[effect]) emitters[effect]->Emit(x, y);
    backgroundScale.Start(1.1f, 1, 0.4f, EsType::QuadOut);
    backgroundRotation.Start(x < 400 ? -2.0f : 2.0f, 0, 0.2f, EsType::QuadOut);
}

void Playfield::Step(float dt) {
    for (auto& flash : flashes) flash->Update(dt);
    for (auto& emitter : emitters) {
        if (emitter) emitter->Update(dt);
    }
    if (backgroundScale.running) {
        const float s = backgroundScale.Step(dt);
        background->rect.scale = {s, s, 1};
    }
    if (backgroundRotation.running) background->rect.rotation.z = backgroundRotation.Step(dt);
}

void Playfield::Draw(const IGameplayManager& manager) { blockLayer->Draw(manager); }

}  // namespace Lumavell::Levels::Gameplay
