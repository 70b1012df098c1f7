// Textures, resources and particle bursts.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>
#include <fstream>

#include "engine/Particles.h"
#include "engine/Resources.h"
#include "engine/Texture.h"
#include "support/TempFolder.h"

using namespace Lumavell::Engine;
namespace fs = std::filesystem;

namespace {

// Red grows with x and green with y, so a pixel's colour tells its place and a flipped or shifted
// picture shows. The largest values, 15 * 16 = 240 and 7 * 32 = 224, still fit in a byte.
std::shared_ptr<Texture> Gradient() {
    auto t = std::make_shared<Texture>(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            t->SetPixel(x, y, {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 32), 99, 255});
    return t;
}

TEST(TextureTest, PngRoundTripKeepsPixelsAndTheBottomRowFirst) {
    auto t = Gradient();
    // An almost transparent pixel marks the bottom left corner; its colour must survive the trip
    // without being scaled by its alpha.
    t->SetPixel(0, 0, {1, 2, 3, 4});
    auto png = t->EncodePng();
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png[1], 'P');
    auto back = Texture::Decode(png, "gradient.png");
    ASSERT_EQ(back->Width(), 16);
    ASSERT_EQ(back->Height(), 8);
    EXPECT_EQ(back->GetPixel(0, 0), (Color32{1, 2, 3, 4}));
    EXPECT_EQ(back->GetPixel(15, 7), t->GetPixel(15, 7));

    // The file's first row is the picture's top: y up puts it at the last row.
    SDL_RWops* rw = SDL_RWFromConstMem(png.data(), static_cast<int>(png.size()));
    // The 1 lets SDL_image close the stream itself, even when loading fails.
    SDL_Surface* s = IMG_Load_RW(rw, 1);
    ASSERT_NE(s, nullptr);
    // In this format the bytes lie as red, green, blue and alpha, so byte 1 is the first pixel's
    // green.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    auto* top = static_cast<std::uint8_t*>(rgba->pixels);
    EXPECT_EQ(top[1], 7 * 32);
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(s);
}

// JPEG loses detail, so pixels are compared within 24 of 255. That is still narrow enough to catch
// flipped rows: green would then be near 0 instead of 224.
TEST(TextureTest, JpegRoundTripIsClose) {
    auto t = Gradient();
    auto jpeg = t->EncodeJpeg(95);
    ASSERT_GT(jpeg.size(), 2u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    auto back = Texture::Decode(jpeg, "gradient.jpg");
    EXPECT_EQ(back->Width(), 16);
    EXPECT_NEAR(back->GetPixel(15, 4).r, 240, 24);
    EXPECT_NEAR(back->GetPixel(3, 7).g, 224, 24);  // rows stay y up through JPEG too
}

TEST(TextureTest, ErrorsNameTheInput) {
    std::vector<std::uint8_t> junk{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    try {
        Texture::Decode(junk, "cover.jpg");
        // Reached only if Decode did not throw, which fails the test.
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("cover.jpg"), std::string::npos);
    }
    EXPECT_THROW(Texture::Decode({}, "empty"), std::runtime_error);
    EXPECT_THROW(Texture::Load("/nonexistent/x.png"), std::runtime_error);
    // With a width of 100 the last valid x is 99.
    Texture t(100, 1);
    EXPECT_THROW(t.GetPixel(100, 0), std::out_of_range);
    EXPECT_THROW(t.SetPixel(-1, 0, {}), std::out_of_range);
    EXPECT_THROW(Texture(0, 5), std::invalid_argument);
}

TEST(ResourcesTest, FindsByNameWithOrWithoutExtensionAndStaysInsideTheFolder) {
    const Lumavell::Testing::TempFolder folder;
    const fs::path& dir = folder.path();
    fs::create_directories(dir / "sf2");
    // The name has a dot of its own, so a path library takes ".471" for its extension; the lookup
    // must still add ".sf2".
    std::ofstream(dir / "sf2" / "GeneralUser GS v1.471.sf2") << "RIFF";
    std::ofstream(dir / "secret.txt") << "no";
    Resources::SetFolder(dir / "sf2");
    EXPECT_EQ(Resources::ReadText("GeneralUser GS v1.471"), "RIFF");
    EXPECT_EQ(Resources::ReadText("GeneralUser GS v1.471.sf2"), "RIFF");
    // The file does exist, so a false answer means that the way out of the folder is refused, by a
    // relative path here and by an absolute one below.
    EXPECT_FALSE(Resources::Exists("../secret.txt"));
    EXPECT_FALSE(Resources::Exists((dir / "secret.txt").string()));
    try {
        Resources::ReadBytes("missing");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("'missing'"), std::string::npos);
    }
    // The folder is shared by the whole process; an empty path brings back the default before the
    // temporary folder goes.
    Resources::SetFolder({});
    EXPECT_EQ(Resources::Folder().filename(), "resources");
}

TEST(ParticlesTest, BurstsStayWithinTheirBoundsAndDieAfterTheirLifetime) {
    ParticleSystem ps;
    ps.maxParticles = 50;
    ps.bursts = {Burst{10, 20}};
    ps.minLifetime = ps.maxLifetime = 0.5f;
    // The size of a burst varies between 10 and 20, so one try would prove little. Clear keeps the
    // bursts from adding up.
    for (int i = 0; i < 20; ++i) {
        ps.Clear();
        ps.Play({100, 100});
        EXPECT_GE(ps.AliveCount(), 10);
        EXPECT_LE(ps.AliveCount(), 20);
    }
    // The last burst's particles are still alive, so only the room left below 50 is filled.
    ps.Emit(100, {0, 0});
    EXPECT_EQ(ps.AliveCount(), 50);  // capped, never grown during play
    ps.Update(0.25f);
    EXPECT_EQ(ps.AliveCount(), 50);
    EXPECT_NE(ps.At(0).position, (Vec2{0, 0}));
    // 0.25 + 0.3 = 0.55 s is past the lifetime of 0.5 s.
    ps.Update(0.3f);
    EXPECT_EQ(ps.AliveCount(), 0);
    ps.bursts.clear();
    ps.Play({0, 0});
    EXPECT_EQ(ps.AliveCount(), 0);
}

}  // namespace
