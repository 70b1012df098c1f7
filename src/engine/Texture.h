#pragma once
// A picture kept in memory as RGBA pixels (row 0 at the bottom, y up as the
// screens measure) and uploaded to the renderer when it is first drawn after a
// change. Decodes PNG and JPEG, encodes PNG.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace Lumavell::Engine {

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(Color32, Color32) = default;
    static Color32 From(Color c);
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

enum class FilterMode { Point, Bilinear };
enum class WrapMode { Clamp, Repeat, Mirror };

class Texture {
public:
    // Throws std::invalid_argument for sizes below 1 or beyond 16384.
    Texture(int width, int height, Color32 fill = {});
    ~Texture();
    Texture(const Texture& other);
    Texture& operator=(const Texture&) = delete;

    // PNG or JPEG bytes; `name` appears in the error when they do not decode.
    // The size is read from the header and refused (beyond 16384 on a side)
    // before anything is decoded; other formats are refused.
    static std::shared_ptr<Texture> Decode(std::span<const std::uint8_t> bytes, std::string_view name = "image");
    static std::shared_ptr<Texture> Load(const std::filesystem::path& path);
    // Loads the PNG and JPEG decoders now; call on the main thread before
    // decoding on other threads, which then only use them.
    static void PrepareDecoders();
    // Takes a copy of a surface's pixels (converted to RGBA); rows are flipped to y up.
    static std::shared_ptr<Texture> FromSurface(SDL_Surface* surface, std::string_view name = "surface");

    std::vector<std::uint8_t> EncodePng() const;
    std::vector<std::uint8_t> EncodeJpeg(int quality = 90) const;  // alpha is dropped
    void SavePng(const std::filesystem::path& path) const;         // throws naming the path

    int Width() const { return width_; }
    int Height() const { return height_; }
    Vec2 Size() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }

    // Throws std::out_of_range naming the coordinates and the size.
    Color32 GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color32 c);
    Color GetPixelColor(int x, int y) const { return GetPixel(x, y).ToColor(); }
    void SetPixelColor(int x, int y, Color c) { SetPixel(x, y, Color32::From(c)); }
    void Fill(Color32 c);
    // Row-major from the bottom row; writing through this needs MarkChanged.
    std::span<Color32> Pixels() { return pixels_; }
    std::span<const Color32> Pixels() const { return pixels_; }
    void MarkChanged();
    // Different for every content any texture has had: a new texture or a
    // change of pixels takes a new number (the renderer's frame cache keys on it).
    std::uint64_t Revision() const { return revision_; }
    // Whether every pixel has alpha 255 (worked out once per revision).
    bool Opaque() const;

    FilterMode filterMode = FilterMode::Bilinear;
    WrapMode wrapMode = WrapMode::Clamp;
    std::string name;

    // The renderer-side copy, made or refreshed when the pixels changed.
    SDL_Texture* Upload(SDL_Renderer* renderer);
    // Drops every renderer-side copy made for `renderer`; called before it is destroyed.
    static void ReleaseUploads(SDL_Renderer* renderer);

private:
    void DropUpload();
    void CheckPixel(int x, int y) const;
    int width_, height_;
    std::vector<Color32> pixels_;
    bool changed_ = true;
    std::uint64_t revision_;
    mutable std::uint64_t opaqueRevision_ = 0;
    mutable bool opaque_ = false;
    SDL_Renderer* uploadedTo_ = nullptr;
    SDL_Texture* uploaded_ = nullptr;
    FilterMode uploadedFilter_ = FilterMode::Bilinear;
};

}  // namespace Lumavell::Engine
