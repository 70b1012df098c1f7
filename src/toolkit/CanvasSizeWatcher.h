#pragma once
// Layout components that react to the screen size. They know no window: the
// owner of the window feeds them the screen's pixel size every frame and
// applies the sizes they compute to its elements.

#include <functional>
#include <optional>

#include "toolkit/Event.h"
#include "toolkit/Vector2.h"

namespace Uif {

// The size of the user interface in its own units, from a reference size and
// the screen's aspect: keeps the reference height (sizeMatch) or width.
class CanvasSizeWatcher {
public:
    CanvasSizeWatcher(Vector2 referenceSize, bool matchHeight)
        : canvasReferenceSize(referenceSize), sizeMatch(matchHeight) {}

    // Call when created and then every frame. Recalculates and raises
    // CanvasSizeChange only when the pixel size differs from the last one
    // seen. An empty size (a minimised window) is ignored.
    void Update(int screenWidth, int screenHeight);
    void Recalculate(int screenWidth, int screenHeight);

    Event<Vector2, float> CanvasSizeChange;
    Vector2 canvasReferenceSize;
    bool sizeMatch = false;
    Vector2 canvasSize;
    float canvasAspect = 0;
    int resolutionX = 0;
    int resolutionY = 0;
    Vector2 resolution;
};

// Sizes a background picture to cover the whole canvas, overflowing on one
// side; without a picture it takes the canvas size.
class BackgroundImageScaler {
public:
    static Vector2 CoverSize(Vector2 canvasSize, float canvasAspect, std::optional<float> spriteAspect);

    // Subscribes while enabled and rescales once at once.
    void Enable();
    void Disable();
    void Rescale(Vector2 canvasSize, float canvasAspect);

    CanvasSizeWatcher* sizeWatcher = nullptr;
    // The picture's width / height; empty when there is none.
    std::optional<float> spriteAspect;
    // Gives the image element its size.
    std::function<void(Vector2)> applySize;

private:
    int subscription_ = 0;
};

// Fits a band of the target aspect (16:9) into a taller canvas, with equal
// padding bands above and below when each is at least minPaddingHeight high.
class ScreenContentScaler {
public:
    // Every frame, with the screen's pixel size and the canvas rect's size in
    // canvas units.
    void Update(int screenWidth, int screenHeight, Vector2 canvasRectSize);
    void Recalculate(Vector2 canvasRectSize);

    Event<> ScreenSizeChange;
    // Height of the content rect and of each padding rect (their widths
    // stretch with their anchors).
    std::function<void(float contentHeight, float paddingHeight)> applySizes;
    float targetAspectWidth = 16;
    float targetAspectHeight = 9;
    float minPaddingHeight = 50;
    Vector2 screenSize;
    float screenAspect = 0;
    float targetAspect = 0;
    Vector2 contentSize;
    float paddingHeight = 0;
    int resolutionX_ = 0;
    int resolutionY_ = 0;
};

}  // namespace Uif
