// Pictures are measured from their header before they are decoded: a small
// file that declares a huge size is refused at once, and no path through a
// damaged or oversized picture keeps memory (the leak check runs at exit).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ImageHeader.h"
#include "engine/Texture.h"
#include "support/TempFolder.h"

using namespace Lumavell::Engine;

namespace {

std::vector<std::uint8_t> SmallPng() { return Texture(4, 3, {10, 20, 30, 255}).EncodePng(); }
std::vector<std::uint8_t> SmallJpeg() { return Texture(4, 3, {10, 20, 30, 255}).EncodeJpeg(); }

void PutBe(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * (count - 1 - i)));
}

std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// A real PNG whose IHDR claims another size, with a correct checksum, so a
// decoder believes it.
std::vector<std::uint8_t> PngDeclaring(std::uint32_t width, std::uint32_t height) {
    auto png = SmallPng();
    PutBe(png, 16, width, 4);
    PutBe(png, 20, height, 4);
    PutBe(png, 29, Crc32(&png[12], 17), 4);
    return png;
}

std::size_t FrameHeaderAt(const std::vector<std::uint8_t>& jpeg) {
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) return i;
    ADD_FAILURE() << "no SOF0 in the encoded JPEG";
    return 0;
}

// A real JPEG whose frame header claims another size; optionally with a
// large comment segment before it, as cameras put their data there.
std::vector<std::uint8_t> JpegDeclaring(std::uint32_t width, std::uint32_t height, std::size_t commentBytes = 0) {
    auto jpeg = SmallJpeg();
    std::size_t sof = FrameHeaderAt(jpeg);
    PutBe(jpeg, sof + 5, height, 2);
    PutBe(jpeg, sof + 7, width, 2);
    if (commentBytes > 0) {
        std::vector<std::uint8_t> comment{0xFF, 0xFE, 0, 0};
        PutBe(comment, 2, static_cast<std::uint32_t>(commentBytes + 2), 2);
        comment.resize(comment.size() + commentBytes, 'c');
        jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
    }
    return jpeg;
}

std::string DecodeError(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    try {
        Texture::Decode(bytes, name);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "decoded";
}

struct Declared {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* size;
};

}  // namespace

TEST(ImageHeader, ReadsTheSizeOfRealPicturesWithoutDecoding) {
    ImageHeader png = ReadImageHeader(SmallPng(), "a.png");
    EXPECT_EQ(png.format, ImageFormat::Png);
    EXPECT_EQ(png.width, 4u);
    EXPECT_EQ(png.height, 3u);
    ImageHeader jpeg = ReadImageHeader(JpegDeclaring(4, 3, 60000), "b.jpg");
    EXPECT_EQ(jpeg.format, ImageFormat::Jpeg);
    EXPECT_EQ(jpeg.width, 4u);
    EXPECT_EQ(jpeg.height, 3u);
    EXPECT_EQ(Texture::Decode(JpegDeclaring(4, 3, 60000), "b.jpg")->Width(), 4);
}

TEST(ImageHeader, ASmallFileDeclaringAHugeSizeIsRefusedBeforeDecoding) {
    std::vector<Declared> cases = {
        {"png-16385-square", PngDeclaring(16385, 16385), "16385 x 16385"},
        {"png-wide", PngDeclaring(70000, 2), "70000 x 2"},
        {"png-empty", PngDeclaring(0, 5), "0 x 5"},
        {"jpeg-16385-square", JpegDeclaring(16385, 16385), "16385 x 16385"},
        {"jpeg-after-comment", JpegDeclaring(20000, 10, 60000), "20000 x 10"},
    };
    for (const Declared& c : cases) {
        std::string error = DecodeError(c.bytes, c.name);
        EXPECT_NE(error.find(c.name), std::string::npos) << error;
        EXPECT_NE(error.find(std::string(c.size) + " pixels; each side must be 1 to 16384"), std::string::npos)
            << c.name << ": " << error;
    }
}

TEST(ImageHeader, DamagedFilesAreRefusedNamingTheInput) {
    auto png = SmallPng();
    auto jpeg = SmallJpeg();
    std::size_t sof = FrameHeaderAt(jpeg);
    auto badSegment = jpeg;
    auto pngLongChunk = png;
    PutBe(pngLongChunk, 33, 0x7FFFFFF0, 4);  // the chunk after IHDR claims 2 GiB
    PutBe(badSegment, 4, 1, 2);              // the first segment's length below its own two bytes
    // Found by fuzzing: a JPEG start that SDL_image's guessing loader handed
    // to its SVG decoder (which leaked); only the JPEG decoder may see it.
    const std::vector<std::uint8_t> svgInJpeg{
        0xFF, 0xD8, 0xFF, 0xC6, 0xFF, 0x01, 0x02, 0x02, 0x02, 0x02, 0x02, 0x03, 0x3B, 0x03, 0x03, 0x03, 0x3B, 0x03,
        0x03, 0x03, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x02, 0x01, 0x01, 0x02, 0x02, 0x02, 0x01, 0x02,
        0x02, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03,
        0x03, 0x03, 0x03, 0x03, 0x06, 0x03, 0x03, 0x03, 0x3C, 0x73, 0x76, 0x67, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03,
        0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0x03, 0xFF, 0xC2, 0x00, 0x11,
        0x08, 0x00, 0xEE, 0x0F, 0xED, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11, 0x01, 0xFF, 0xC4, 0x00,
        0x1D, 0x00, 0x00, 0x03, 0x00, 0x01, 0x02, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x08, 0x09, 0x0A, 0x02, 0x06, 0x01, 0x05, 0x0B, 0x07, 0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01,
        0x00, 0x00, 0x00, 0x00, 0xB0, 0xA0, 0x00, 0x00, 0x2E, 0x26};
    std::vector<Declared> cases = {
        {"svg-in-jpeg", svgInJpeg, "the JPEG image is damaged"},
        {"cut-png-header", {png.begin(), png.begin() + 20}, "header is cut short"},
        {"cut-png-data", {png.begin(), png.begin() + 40}, "the PNG is cut short (no IEND chunk)"},
        // Found by fuzzing: past the end of a PNG the decoder reads stale
        // bytes and never stops, so such files never reach it.
        {"png-without-iend", {png.begin(), png.end() - 12}, "the PNG is cut short (no IEND chunk)"},
        {"png-chunk-past-end", pngLongChunk, "a PNG chunk runs past the end of the file"},
        {"cut-jpeg-header", {jpeg.begin(), jpeg.begin() + static_cast<long>(sof)}, "ends before its frame header"},
        {"jpeg-bad-segment", badSegment, "damaged segment"},
        {"bitmap", {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0}, "not a PNG or JPEG image"},
        {"text", {'<', 'h', 't', 'm', 'l', '>'}, "not a PNG or JPEG image"},
    };
    for (const Declared& c : cases) {
        std::string error = DecodeError(c.bytes, c.name);
        EXPECT_EQ(error.rfind(c.name, 0), 0u) << error;
        EXPECT_NE(error.find(c.size), std::string::npos) << c.name << ": " << error;
    }
}

TEST(ImageHeader, OversizedSurfacesAreRefusedWithoutKeepingTheirCopy) {
    SDL_Surface* wide = SDL_CreateRGBSurfaceWithFormat(0, 16385, 1, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(wide, nullptr);
    EXPECT_THROW(Texture::FromSurface(wide, "wide"), std::invalid_argument);
    SDL_FreeSurface(wide);
}

TEST(ImageHeader, FilesAreMeasuredAndSpecialFilesRefused) {
    Lumavell::Testing::TempFolder folder;
    auto write = [&](const char* name, const std::vector<std::uint8_t>& bytes) {
        auto path = folder.path() / name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    };
    EXPECT_EQ(Texture::Load(write("ok.png", SmallPng()))->Height(), 3);
    EXPECT_THROW(Texture::Load(write("huge.png", PngDeclaring(16385, 16385))), std::runtime_error);
    auto fifo = folder.path() / "pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(Texture::Load(fifo), std::runtime_error);  // and does not wait for a writer
}
