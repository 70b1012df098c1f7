#pragma once
// Where the play happens on screen: the night background, the lane strips,
// the lane flashes, the judge line and the floor under it, the blocks drawn
// with the skin, the keys of keyboard play and the spark bursts. A touched
// judgment bursts sparks and shakes the background.

#include <array>
#include <memory>
#include <random>
#include <vector>

#include "engine/Node.h"
#include "engine/Texture.h"
#include "gameplay/Color.h"
#include "gameplay/GameplaySettings.h"
#include "gameplay/IGameplayManager.h"
#include "gameplay/Judgment.h"
#include "gameplay/screens/BlockSkin.h"
#include "gameplay/screens/BlockSkinLayer.h"
#include "gameplay/screens/FlashController.h"
#include "gameplay/screens/FrameTween.h"
#include "gameplay/screens/ParticleBurstEmitter.h"
#include "gameplay/screens/SparkEffects.h"

namespace Lumavell::Levels::Gameplay {

// Where the manager put the lanes, in canvas units.
struct LaneLayout {
    std::vector<float> laneX;
    float judgeHeight = 80;
    float judgeThickness = 2;
    float blockWidth = 100;
    float blockScaling = 1;
};

class Playfield {
public:
    // Builds the background under `root` (behind everything), then the page
    // "Gameplay" with the playfield's layers; the HUD goes on that page after.
    // Without a background texture the play shows the built-in night.
    Playfield(Engine::Node& root, std::shared_ptr<Engine::Texture> backgroundTexture);

    // The page the whole play is drawn on; its group fades it out at the end.
    Engine::Node& Page() const { return *page_; }

    // Effects that fail to load are logged; their judgments (and the ones
    // after them) burst nothing.
    void LoadSparks(const JudgmentSparks& sparks, std::mt19937& random);
    // Lanes, judge line, blocks and key hints for a started play; the skin
    // outlives the playfield.
    void Build(const LaneLayout& lanes, const BlockSkinImages& skin, const AppliedGameplaySettings& applied,
               float canvasHeight);

    void FlashLane(int lane, float x, float y, Color color, float alpha);
    void Burst(Judgment judgment, float x, float y);
    void Step(float dt);
    void Draw(const IGameplayManager& manager);

private:
    Engine::Node* background_ = nullptr;
    Engine::Node* page_ = nullptr;
    Engine::Node* lanesLayer_ = nullptr;
    Engine::Node* flashLayer_ = nullptr;
    Engine::Node* judgeLine_ = nullptr;
    Engine::Node* blocksLayer_ = nullptr;
    Engine::Node* keyHintLayer_ = nullptr;
    Engine::Node* sparkLayer_ = nullptr;
    std::unique_ptr<BlockSkinLayer> blockLayer_;
    std::vector<std::unique_ptr<FlashController>> flashes_;
    std::array<std::unique_ptr<ParticleBurstEmitter>, 4> emitters_;  // Perfect, Great, Good, Bad
    FrameTween backgroundScale_, backgroundRotation_;
};

}  // namespace Lumavell::Levels::Gameplay
