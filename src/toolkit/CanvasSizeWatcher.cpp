/*
 * Turns the screen's pixel size into layout sizes and passes them on through events and callbacks.
 * CanvasSizeWatcher::Update stores the new canvas size before it raises CanvasSizeChange, and an
 * enabled BackgroundImageScaler answers by resizing its picture. ScreenContentScaler works apart
 * from both, with its own record of the last pixel size.
 */
#include "toolkit/CanvasSizeWatcher.h"

#include "toolkit/Format.h"
#include "toolkit/Log.h"

namespace Uif {

void CanvasSizeWatcher::Update(int screenWidth, int screenHeight) {
    if (screenWidth <= 0 || screenHeight <= 0) return;
    if (screenWidth == resolutionX && screenHeight == resolutionY) return;
    Recalculate(screenWidth, screenHeight);
    CanvasSizeChange.Invoke(canvasSize, canvasAspect);
}

// Raises no event, so a caller that bypasses Update leaves the subscribers on the old size.
void CanvasSizeWatcher::Recalculate(int screenWidth, int screenHeight) {
    if (screenWidth <= 0 || screenHeight <= 0) return;
    resolutionX = screenWidth;
    resolutionY = screenHeight;
    resolution = {static_cast<float>(screenWidth), static_cast<float>(screenHeight)};
    canvasAspect = resolution.x / resolution.y;
    // With a reference of 800 x 600 and a 1000 x 500 screen (aspect 2), matching the height gives
    // 1200 x 600 and matching the width 800 x 400.
    if (sizeMatch) {
        canvasSize = {canvasReferenceSize.y * canvasAspect, canvasReferenceSize.y};
    } else {
        canvasSize = {canvasReferenceSize.x, canvasReferenceSize.x / canvasAspect};
    }
    Systemf::Log::Info(Systemf::Format("canvas size: ({0}, {1})", canvasSize.x, canvasSize.y));
}

Vector2 BackgroundImageScaler::CoverSize(Vector2 canvasSize, float canvasAspect, std::optional<float> spriteAspect) {
    // Negated so that a NaN aspect is turned away along with zero and negative ones.
    if (!spriteAspect || !(*spriteAspect > 0)) return canvasSize;
    float s = *spriteAspect;
    // On a 1600 x 900 canvas a picture of aspect 2 becomes 1800 x 900, one of aspect 1 becomes
    // 1600 x 1600.
    if (canvasAspect < s) return {s * canvasSize.y, canvasSize.y};
    return {canvasSize.x, canvasSize.x / s};
}

void BackgroundImageScaler::Enable() {
    if (sizeWatcher == nullptr) return;
    // Ids are never 0, so 0 means not subscribed and a second Enable adds no second handler. The
    // handler holds this, so the scaler must stay in place until Disable.
    if (subscription_ == 0) {
        subscription_ = sizeWatcher->CanvasSizeChange.Subscribe(
            [this](Vector2 size, float aspect) { Rescale(size, aspect); });
    }
    // The event reports changes only, so the size already known is applied here.
    Rescale(sizeWatcher->canvasSize, sizeWatcher->canvasAspect);
}

// Needs the sizeWatcher that Enable used: call it before pointing the field at another one.
void BackgroundImageScaler::Disable() {
    if (sizeWatcher != nullptr && subscription_ != 0) sizeWatcher->CanvasSizeChange.Unsubscribe(subscription_);
    subscription_ = 0;
}

void BackgroundImageScaler::Rescale(Vector2 canvasSize, float canvasAspect) {
    if (applySize) applySize(CoverSize(canvasSize, canvasAspect, spriteAspect));
}

void ScreenContentScaler::Update(int screenWidth, int screenHeight, Vector2 canvasRectSize) {
    if (screenWidth <= 0 || screenHeight <= 0) return;
    if (screenWidth == resolutionX_ && screenHeight == resolutionY_) return;
    // Not laid out yet: try again next frame rather than remember the size.
    if (!(canvasRectSize.x > 0) || !(canvasRectSize.y > 0)) return;
    resolutionX_ = screenWidth;
    resolutionY_ = screenHeight;
    Recalculate(canvasRectSize);
    ScreenSizeChange.Invoke();
}

void ScreenContentScaler::Recalculate(Vector2 canvasRectSize) {
    float w = canvasRectSize.x;
    float h = canvasRectSize.y;
    if (!(w > 0) || !(h > 0)) return;
    screenSize = {w, h};
    screenAspect = w / h;
    targetAspect = targetAspectWidth / targetAspectHeight;
    // A 1600 x 1200 canvas at 16:9 has a band 900 high and 150 of padding on each side. A canvas
    // wider than the target gives a negative value, which the minimum below turns into 0.
    paddingHeight = (h - w / targetAspect) * 0.5f;
    if (paddingHeight < minPaddingHeight) paddingHeight = 0;
    contentSize = {w, h};
    if (screenAspect < targetAspect) contentSize.y = w / targetAspect;
    if (applySizes) applySizes(contentSize.y, paddingHeight);
}

}  // namespace Uif
