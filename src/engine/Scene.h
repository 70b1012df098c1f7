#pragma once
// The scene of the running application: the current level's tree, the tree
// of objects that survive level changes (drawn above it), and the canvas that
// maps canvas units to screen pixels. The frame walk is Update, Layout and
// BuildDrawList.

#include <string_view>

#include "engine/DrawList.h"
#include "engine/Math.h"
#include "engine/Node.h"

namespace Lumavell::Engine {

class Scene {
public:
    Scene();

    Node root;            // the current level's nodes
    Node persistentRoot;  // nodes that survive level changes

    // The canvas: its height (or width) stays at the reference, the other
    // side follows the screen's aspect.
    Vec2 referenceSize{1280, 720};
    bool matchHeight = true;
    Color clearColor = Color::Black();

    void SetScreenSize(int width, int height);
    Vec2 ScreenSize() const { return screen_; }
    Vec2 CanvasSize() const;
    float ScaleFactor() const;  // pixels per canvas unit
    // Screen pixels with y up (origin bottom-left) to canvas units and back.
    Vec2 ScreenToCanvas(Vec2 screen) const { return screen * (1 / ScaleFactor()); }
    Vec2 CanvasToScreen(Vec2 canvas) const { return canvas * ScaleFactor(); }

    // Widgets and particles of active nodes.
    void Update(float dt);
    void Layout();
    void BuildDrawList(DrawList& list);
    // The front-most active node with a touchable graphic under the point
    // (canvas units), skipping groups that block no touches or are faded out
    // completely, and what masks cut away.
    Node* HitTest(Vec2 canvasPoint) const;
    void SweepDestroyed();

    // A path from the level's root, else from the persistent root.
    Node* Find(std::string_view path) const;
    Node& Get(std::string_view path) const;  // throws naming the path

private:
    void UpdateNode(Node& node, float dt);
    void DrawNode(Node& node, float alpha, bool clipped, ClipRect clip, DrawList& list);
    void DrawImage(Node& node, const Image& image, Color color, bool clipped, ClipRect clip, DrawList& list);
    Node* HitNode(Node& node, Vec2 p) const;
    Vec2 ToPixels(Vec2 canvas) const;
    Vec2 screen_{1280, 720};
};

// A 1 x 1 white texture for plain rectangles, and a soft dot for particles.
Texture* WhiteTexture();
Texture* DotTexture();

}  // namespace Lumavell::Engine
