/*
 * Builds the node tree a play is drawn on and animates its effects. The constructor makes the
 * background and the empty layers, LoadSparks fills the four emitter slots, and Build adds the
 * lanes, flashes, judge line and block layer. FlashLane and Burst start effects, which Step then
 * advances by the frame's time. Draw needs Build to have run, while the others cope with flashes
 * or emitters that are not there. The node pointers do not own anything: the nodes belong to the
 * tree under the root, which must outlive their use here.
 */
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
            // Runs from 0 on row 0 to 1 on row 255, so the colour goes from (10, 12, 30) to (32,
            // 18, 72) and stays within a byte.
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
                // Brightness across the lane, highest in the middle: about 0.97 at x = 15 and 16,
                // and 0.03 at x = 0 and 31.
                const float across = 1.0f - std::fabs((x + 0.5f) / 16.0f - 1.0f);
                const float up = 1.0f - static_cast<float>(y) / 127.0f;
                // The height term reaches 0 on the last row, so the column has no hard top edge.
                // The 0.35 keeps the sides lit: on row 0 the alpha is about 0.98 in the middle and
                // 0.37 at the edge.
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
    background_ = &root.AddChild("Background");
    // Reaches 80 units past the root on each side, so the tilt in Burst does not bring the
    // background's edges into view.
    background_->rect.Fill(-80, -80, -80, -80);
    Engine::Image& bg = background_->AddImage();
    bg.raycastTarget = false;
    if (backgroundTexture) {
        bg.texture = std::move(backgroundTexture);
        // A dim tint, so that a supplied picture does not compete with the blocks.
        bg.color = {0.4f, 0.4f, 0.45f, 1};
    } else {
        bg.texture = BackgroundTexture();
    }

    page_ = &root.AddChild("Gameplay");
    page_->rect.Fill();
    page_->AddGroup();
    // The layers are created from back to front: flashes stay behind the judge line, blocks pass
    // over it, and sparks cover everything else.
    lanesLayer_ = &page_->AddChild("Lanes");
    flashLayer_ = &page_->AddChild("Flashes");
    judgeLine_ = &page_->AddChild("JudgeLine");
    blocksLayer_ = &page_->AddChild("Playfield");
    keyHintLayer_ = &page_->AddChild("KeyHints");
    sparkLayer_ = &page_->AddChild("Sparks");
    // The judge line is left out because Build gives it a rect of its own.
    for (Node* layer : {lanesLayer_, flashLayer_, blocksLayer_, keyHintLayer_, sparkLayer_}) layer->rect.Fill();
}

void Playfield::LoadSparks(const JudgmentSparks& sparks, std::mt19937& random) {
    // The same order as the indices Burst computes; change both together.
    const SparkChoice* choices[4] = {&sparks.perfect, &sparks.great, &sparks.good, &sparks.bad};
    sparkLayer_->DestroyChildren();
    // Emitters of an earlier load go with their nodes, so a slot that fails to load now stays
    // empty instead of keeping an old effect.
    for (auto& emitter : emitters_) emitter.reset();
    for (std::size_t i = 0; i < emitters_.size(); ++i) {
        try {
            std::unique_ptr<Node> effect = MakeSparkEffect(choices[i]->preset, choices[i]->scaling);
            Node& node = sparkLayer_->AddChild(std::move(effect));
            emitters_[i] = std::make_unique<ParticleBurstEmitter>(node, static_cast<std::uint32_t>(random()));
        } catch (const std::exception& e) {
            Systemf::Log::Info(std::string("Spark effects not loaded: ") + e.what());
            // Ends the loop at the first failure: if slot 2 fails, slots 0 and 1 work while 2 and
            // 3 stay null, which Burst and Step check for.
            break;
        }
    }
}

// Expects one call per Playfield, since strips and flashes are added to what is there and not
// replaced.
void Playfield::Build(const LaneLayout& lanes, const BlockSkinImages& skin, const AppliedGameplaySettings& applied,
                      float canvasHeight) {
    const std::vector<float>& laneX = lanes.laneX;
    // A faint strip under each lane, from the judge line up, and its flash.
    for (std::size_t lane = 0; lane < laneX.size(); ++lane) {
        // Alternating strength lets neighbouring lanes be told apart.
        Node& strip = Engine::Ui::Panel(*lanesLayer_, "Lane", {1, 1, 1, lane % 2 == 0 ? 0.045f : 0.03f});
        PlaceOnLane(strip, laneX[lane], lanes.judgeHeight, {lanes.blockWidth, canvasHeight - lanes.judgeHeight});
        // Decorations are taken out of raycasts here and below, so they do not catch touches.
        strip.image->raycastTarget = false;
        Node& centre = Engine::Ui::Panel(strip, "Centre", {1, 1, 1, 0.06f});
        centre.rect.anchorMin = {0.5f, 0};
        centre.rect.anchorMax = {0.5f, 1};
        centre.rect.sizeDelta = {2, 0};
        centre.image->raycastTarget = false;

        Node& flashNode = flashLayer_->AddChild("Flash");
        PlaceOnLane(flashNode, laneX[lane], lanes.judgeHeight, {lanes.blockWidth, 420});
        Engine::Image& light = flashNode.AddImage();
        light.texture = FlashTexture();
        light.raycastTarget = false;
        // One flash per lane in lane order, so FlashLane can use the lane number as the index.
        flashes_.push_back(std::make_unique<FlashController>(flashNode));
    }

    judgeLine_->rect.anchorMin = {0, 0};
    judgeLine_->rect.anchorMax = {1, 0};
    judgeLine_->rect.pivot = {0.5f, 0.5f};
    judgeLine_->rect.anchoredPosition = {0, lanes.judgeHeight};
    // Zero width on anchors 0 to 1 means the full width of the page. The height is at least 1
    // unit, so a thinner setting still leaves a visible line.
    judgeLine_->rect.sizeDelta = {0, std::max(lanes.judgeThickness, 1.0f)};
    judgeLine_->AddImage({1, 1, 1, 0.95f}).raycastTarget = false;
    Node& glow = Engine::Ui::Panel(*judgeLine_, "Glow", {0.45f, 0.75f, 1, 0.22f});
    glow.rect.Fill(0, -8, 0, -8);
    glow.image->raycastTarget = false;
    // Below the line the lanes end: a darker floor.
    Node& floor = Engine::Ui::Panel(*lanesLayer_, "Floor", {0, 0, 0, 0.35f});
    floor.rect.anchorMin = {0, 0};
    floor.rect.anchorMax = {1, 0};
    floor.rect.pivot = {0.5f, 0};
    floor.rect.sizeDelta = {0, lanes.judgeHeight};
    floor.image->raycastTarget = false;

    blockLayer_ = std::make_unique<BlockSkinLayer>(*blocksLayer_, skin, lanes.blockScaling);

    // Keyboard play: the key of each lane below the judge line.
    if (!applied.keyboardMode) return;
    for (const KeyLane& key : applied.keyLanes) {
        // A key bound to a lane this layout lacks is skipped, which also keeps the index below in
        // range.
        if (key.lane < 0 || key.lane >= static_cast<std::int32_t>(laneX.size())) continue;
        Node& label = Engine::Ui::Label(*keyHintLayer_, "KeyHint", key.key, 30);
        PlaceOnLane(label, laneX[static_cast<std::size_t>(key.lane)], 0,
                    {lanes.blockWidth, std::max(lanes.judgeHeight - 6, 24.0f)});
        label.text->color = {1, 1, 1, 0.55f};
    }
}

// Lanes out of range are ignored, and so is every lane before Build, when there are no flashes.
void Playfield::FlashLane(int lane, float x, float y, Color color, float alpha) {
    if (lane < 0 || lane >= static_cast<int>(flashes_.size())) return;
    FlashController& flash = *flashes_[static_cast<std::size_t>(lane)];
    flash.Node().rect.anchoredPosition = {x, y};
    // The image's own alpha is reset to 1; the strength goes through Dim instead.
    flash.Node().image->color = {color.r, color.g, color.b, 1};
    flash.Dim(alpha);
}

void Playfield::Burst(Judgment judgment, float x, float y) {
    // Any judgment other than the first three uses slot 3, so the index always fits the array.
    const std::size_t effect = judgment == Judgment::Perfect ? 0
                               : judgment == Judgment::Great ? 1
                               : judgment == Judgment::Good  ? 2
                                                             : 3;
    if (emitters_[effect]) emitters_[effect]->Emit(x, y);
    backgroundScale_.Start(1.1f, 1, 0.4f, EsType::QuadOut);
    // Tilts one way for x below 400 and the other way from there on, then settles back to 0 in
    // half the time the scale takes. Both run even when the slot has no emitter.
    backgroundRotation_.Start(x < 400 ? -2.0f : 2.0f, 0, 0.2f, EsType::QuadOut);
}

void Playfield::Step(float dt) {
    for (auto& flash : flashes_) flash->Update(dt);
    for (auto& emitter : emitters_) {
        if (emitter) emitter->Update(dt);
    }
    // The flag is read before stepping, so the value of a tween's last step is still applied and
    // the background then keeps it.
    if (backgroundScale_.running) {
        const float s = backgroundScale_.Step(dt);
        background_->rect.scale = {s, s, 1};
    }
    if (backgroundRotation_.running) background_->rect.rotation.z = backgroundRotation_.Step(dt);
}

void Playfield::Draw(const IGameplayManager& manager) { blockLayer_->Draw(manager); }

}  // namespace Lumavell::Levels::Gameplay
