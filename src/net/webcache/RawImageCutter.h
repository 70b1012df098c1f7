#pragma once
// Shows a cut texture (cropped to a frame, rounded corners) in an image
// element. The cut is a web cache job; the element shows it when it arrives.
// A cutter whose element is deactivated or destroyed drops its request.
//
//   RawImageCutter cutter(coverNode, WebCache::instance);
//   cutter.borderRadius = 12;
//   cutter.useRuntimeSize = true;
//   cutter.Cut(job.GetKey(), job.GetData());

#include <memory>
#include <string>

#include "engine/Node.h"
#include "engine/Texture.h"
#include "net/webcache/CutImage.h"
#include "net/webcache/LoadJob.h"

namespace Lumavell::Net {

class WebCache;

class RawImageCutter {
public:
    static constexpr float FEATHER = CUT_FEATHER;
    static constexpr Engine::Color32 CLEAR = CUT_CLEAR;

    // `node` needs an image; the cache must outlive the cutter.
    RawImageCutter(Engine::Node& node, WebCache& cache);
    ~RawImageCutter();
    RawImageCutter(const RawImageCutter&) = delete;
    RawImageCutter& operator=(const RawImageCutter&) = delete;

    // A null texture cuts the shared error picture. A frame of size 0 logs
    // the warning "Cutter exit, size 0" and changes nothing.
    void Cut(const std::string& textureKey, std::shared_ptr<Engine::Texture> texture);
    // size = the element's current rectangle size.
    void GetCurrentSize();
    // Shows no texture and lets the cut one go.
    void Clear();

    static std::shared_ptr<Engine::Texture> CutImage(const Engine::Texture& texture, float sizeX, float sizeY,
                                                     float borderRadius) {
        return Net::CutImage(texture, sizeX, sizeY, borderRadius);
    }
    // Replace the alpha, keeping the colour; throws std::out_of_range outside the texture.
    static void SetAlpha(Engine::Texture& texture, int x, int y, float alpha);
    static Engine::Color32 SetAlpha(Engine::Color32 color, float alpha);
    // What a missing picture is cut from: one for the whole run.
    static std::shared_ptr<Engine::Texture> ErrorTexture();

    float borderRadius = 0;  // in frame units
    bool useRuntimeSize = false;
    Engine::Vec2 size;
    std::shared_ptr<Engine::Texture> texture;
    std::shared_ptr<Engine::Texture> cuttedTexture;
    std::shared_ptr<TextureLoadJob> cutJob;

private:
    void Abort();

    Uif::WeakRef<Engine::Node> node_;
    WebCache& cache_;
    int activeSubscription_ = 0;
    // Renewed by every abort: the answer of an earlier request, or one
    // arriving after the cutter has gone, is dropped.
    std::shared_ptr<char> request_ = std::make_shared<char>(0);
};

}  // namespace Lumavell::Net
