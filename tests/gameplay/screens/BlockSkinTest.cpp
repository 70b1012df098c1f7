// Block skins: the drawn built-in one, custom folders, and the fallback.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Texture.h"
#include "gameplay/Block.h"
#include "gameplay/screens/BlockSkin.h"
#include "support/TempFolder.h"
#include "toolkit/Log.h"

using namespace Lumavell::Levels::Gameplay;
using FilterMode = Lumavell::Storage::Protos::Json::V1::GameplayConfigProto::CustomBlockSkinFilterModeEnum;
namespace fs = std::filesystem;
namespace Engine = Lumavell::Engine;

namespace {

// A temporary root with the Skins/Mine folder in it, where LoadBlockSkin looks up custom skins by
// name. Log echo is off while it lives, and the destructor turns it back on even when a failed
// ASSERT leaves the test early.
struct SkinFolder {
    SkinFolder() {
        fs::create_directories(root / "Skins" / "Mine");
        Systemf::Log::SetEcho(false);
    }
    ~SkinFolder() { Systemf::Log::SetEcho(true); }
    void Png(const std::string& name, int width, int height) {
        Engine::Texture(width, height, {255, 255, 255, 255}).SavePng(root / "Skins" / "Mine" / name);
    }
    // Must be declared before root, because members are initialised in this order and root takes
    // its value from temp.path().
    Lumavell::Testing::TempFolder temp;
    fs::path root = temp.path();
};

}  // namespace

TEST(BlockSkin, TheBuiltInSkinIsDrawnWithEveryImageAHundredUnitsWide) {
    const BlockSkinImages skin = MakeBuiltInSkin(BUILTIN_BLOCK_SKIN_NAME);
    for (const SkinImageName& image : SkinImageNames()) EXPECT_TRUE(skin.Has(image.name)) << image.name;
    EXPECT_FLOAT_EQ(skin.Get(SkinNames::BLOCK_SHORT).Size().x, 100);
    EXPECT_TRUE(skin.Get(SkinNames::BLOCK_LONG_FILL).stretchable);
    EXPECT_FALSE(skin.Has("NoSuchImage"));
    EXPECT_THROW(MakeBuiltInSkin("NoSuchSkin"), std::runtime_error);
}

TEST(BlockSkin, ACustomFolderScalesEveryImageByTheShortOneAndLeavesMissingOnesEmpty) {
    SkinFolder folder;
    // The short picture sets the scale: 200 pixels become 100 units, a factor of 0.5. So its
    // height goes from 100 to 50, and the 40 pixel fill becomes 20 units wide instead of being
    // stretched to 100.
    folder.Png("short.png", 200, 100);
    folder.Png("long-f.png", 40, 10);
    std::vector<std::string> hints;
    const BlockSkinImages skin = LoadBlockSkin(true, "Mine", folder.root, FilterMode::BILINEAR, hints);
    EXPECT_TRUE(hints.empty());
    EXPECT_TRUE(skin.custom);
    EXPECT_FLOAT_EQ(skin.Get(SkinNames::BLOCK_SHORT).Size().x, 100);
    EXPECT_FLOAT_EQ(skin.Get(SkinNames::BLOCK_SHORT).Size().y, 50);
    EXPECT_FLOAT_EQ(skin.Get(SkinNames::BLOCK_LONG_FILL).Size().x, 20);
    EXPECT_EQ(skin.Get(SkinNames::BLOCK_LONG_FILL).texture->wrapMode, Engine::WrapMode::Repeat);
    EXPECT_EQ(skin.Get(SkinNames::BLOCK_SHORT).texture->filterMode, Engine::FilterMode::Bilinear);
    EXPECT_FALSE(skin.Has(SkinNames::BLOCK_INSTANT));
}

TEST(BlockSkin, ASkinThatCannotBeReadFallsBackToTheBuiltInOneWithAHint) {
    SkinFolder folder;
    // This file exists but does not decode, so "Mine" fails on its content while "Missing" fails
    // for want of a folder.
    std::ofstream(folder.root / "Skins" / "Mine" / "short.png") << "not a picture";
    struct Case {
        bool custom;
        std::string name;
    };
    for (const Case& c : {Case{true, "Mine"}, Case{true, "Missing"}, Case{true, "../Mine"}, Case{true, ""},
                          Case{false, "NoSuchSkin"}}) {
        std::vector<std::string> hints;
        const BlockSkinImages skin = LoadBlockSkin(c.custom, c.name, folder.root, FilterMode::NEAREST, hints);
        EXPECT_EQ(skin.name, BUILTIN_BLOCK_SKIN_NAME) << c.name;
        EXPECT_FALSE(skin.custom) << c.name;
        // An ASSERT, because hints[0] is read next. One failure must give exactly one hint.
        ASSERT_EQ(hints.size(), 1u) << c.name;
        EXPECT_NE(hints[0].find("built-in skin"), std::string::npos) << hints[0];
    }
}
