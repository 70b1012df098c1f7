/*
 * Asks the web cache for a picture cut to a node's frame and puts it on the node's image when the
 * job delivers. Cut first drops the previous request, so only the latest answer is shown.
 * Deactivating the node or destroying the cutter drops the request the same way, through a token
 * that each callback checks.
 */
#include "net/webcache/RawImageCutter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/Graphic.h"
#include "net/webcache/WebCache.h"
#include "toolkit/Log.h"

namespace Lumavell::Net {

RawImageCutter::RawImageCutter(Engine::Node& node, WebCache& cache) : node_(node), cache_(cache) {
    if (!node.image) throw std::invalid_argument("Image cutter on \"" + node.Path() + "\": the node has no image");
    activeSubscription_ = node.activeChanged.Subscribe([this](bool active) {
        if (!active) Abort();
    });
}

RawImageCutter::~RawImageCutter() {
    Abort();
    if (Engine::Node* n = node_.Get()) n->activeChanged.Unsubscribe(activeSubscription_);
}

void RawImageCutter::Cut(const std::string& textureKey, std::shared_ptr<Engine::Texture> source) {
    texture = source ? std::move(source) : ErrorTexture();
    if (useRuntimeSize) GetCurrentSize();
    if (size.x == 0 || size.y == 0) {
        Systemf::Log::Warning("Cutter exit, size 0");
        return;
    }
    Abort();
    // Taken after Abort, which has just renewed the token. The callback tests it before touching
    // this, which may be gone by then.
    std::weak_ptr<char> request = request_;
    cutJob = cache_.CutTexture(textureKey, texture, size.x, size.y, borderRadius, [this, request](TextureLoadJob& job) {
        if (request.expired()) return;
        cutJob = nullptr;
        // A failed cut leaves the picture shown so far in place.
        if (!job.GetData()) return;
        cuttedTexture = job.GetData();
        if (Engine::Node* n = node_.Get(); n != nullptr && n->image) {
            n->image->texture = cuttedTexture;
            n->image->color = Engine::Color::White();
        }
    });
}

void RawImageCutter::GetCurrentSize() {
    if (Engine::Node* n = node_.Get()) size = n->Size();
}

void RawImageCutter::Clear() {
    if (Engine::Node* n = node_.Get(); n != nullptr && n->image) n->image->texture = nullptr;
    cuttedTexture = nullptr;
}

void RawImageCutter::Abort() {
    // Another cutter of the same picture and frame shares the job: only a
    // job that waits for this cutter alone is aborted.
    if (cutJob && cutJob->GetCallbacks().size() == 1) cutJob->Abort();
    // Replacing the token expires the weak reference of an earlier callback, even when the shared
    // job itself goes on for others.
    cutJob = nullptr;
    request_ = std::make_shared<char>(0);
}

void RawImageCutter::SetAlpha(Engine::Texture& t, int x, int y, float alpha) {
    t.SetPixel(x, y, SetAlpha(t.GetPixel(x, y), alpha));
}

Engine::Color32 RawImageCutter::SetAlpha(Engine::Color32 color, float alpha) {
    // NaN counts as 0, because clamp would let it through to the rounding. An alpha of 0.5 gives
    // 127.5, rounded to 128.
    color.a = static_cast<std::uint8_t>(std::lround(std::clamp(std::isnan(alpha) ? 0.0f : alpha, 0.0f, 1.0f) * 255));
    return color;
}

std::shared_ptr<Engine::Texture> RawImageCutter::ErrorTexture() {
    static const auto picture = [] {
        auto t = std::make_shared<Engine::Texture>(8, 8, Engine::Color32{72, 72, 84, 255});
        t->name = "missing picture";
        return t;
    }();
    return picture;
}

}  // namespace Lumavell::Net
