/*
 * Updates and lays out two node trees, flattens them into batches of triangles and finds the node
 * under a point. Nodes live in canvas units with y up; ToPixels turns them into screen pixels with
 * y down on the way to DrawList::Quad. Drawing and hit testing read the nodes' rectangles and
 * transforms as they stand, so Layout belongs before both. The persistent tree is drawn after the
 * main one and therefore asked first for hits.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "engine/Particles.h"
#include "engine/TextLayout.h"
#include "engine/Texture.h"
#include "engine/Widget.h"

namespace Lumavell::Engine {

// Lets untextured images share the textured path, their vertex colour coming through unchanged.
// The static keeps one address, which Quad needs to merge batches by texture pointer.
Texture* WhiteTexture() {
    static Texture white(1, 1, {255, 255, 255, 255});
    return &white;
}

Texture* DotTexture() {
    static Texture dot = [] {
        Texture t(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Distance from the centre between pixels 15 and 16, as a fraction of 16. The
                // squared falloff gives about 0.91 beside the centre and 0 in the corners, so the
                // square outline of a particle does not show.
                float d = std::hypot(x - 15.5f, y - 15.5f) / 16.0f;
                float a = std::clamp(1.0f - d, 0.0f, 1.0f);
                t.SetPixel(x, y, {255, 255, 255, Uif::ColorByte(a * a)});
            }
        return t;
    }();
    return &dot;
}

// Corners come as bottom-left, bottom-right, top-right, top-left, with (u0, v0) at the first and
// (u1, v1) at the third. Rejected quads return before a batch is opened, so they leave no empty
// batch behind.
void DrawList::Quad(Texture* texture, const Vec2 (&c)[4], float u0, float v0, float u1, float v1, Color color,
                    bool clipped, ClipRect clip) {
    using Uif::ColorByte;
    const std::uint8_t r = ColorByte(color.r), g = ColorByte(color.g), b = ColorByte(color.b), a = ColorByte(color.a);
    if (a == 0) return;
    // A NaN or infinite size or scale from a broken tween must not reach the rasteriser.
    for (const Vec2& p : c)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > 1e6f || std::fabs(p.y) > 1e6f) return;
    // Merging looks at the last batch alone, to keep the painting order: quads with textures A, B,
    // A stay three batches, as joining the third to the first would put it under B. Clip
    // rectangles are compared just for clipped batches.
    if (batches.empty() || batches.back().texture != texture || batches.back().clipped != clipped ||
        (clipped && !(batches.back().clip == clip)))
        batches.push_back({texture, clipped, clip, static_cast<int>(vertices.size()), 0});
    Vertex v[4] = {{c[0].x, c[0].y, r, g, b, a, u0, v0},
                   {c[1].x, c[1].y, r, g, b, a, u1, v0},
                   {c[2].x, c[2].y, r, g, b, a, u1, v1},
                   {c[3].x, c[3].y, r, g, b, a, u0, v1}};
    // The software renderer steps through vertices six at a time and reads the corners at offsets
    // 0, 1, 2 and 5, so this order must stay in step with it.
    for (int i : {0, 1, 2, 0, 2, 3}) vertices.push_back(v[i]);
    batches.back().count += 6;
}

Scene::Scene() : root("root"), persistentRoot("persistent") {
    root.rect.Fill();
    persistentRoot.rect.Fill();
}

void Scene::SetScreenSize(int width, int height) {
    // At least one pixel each way, because CanvasSize divides by the height and then by the
    // aspect.
    screen_ = {static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1))};
}

float Scene::ScaleFactor() const { return matchHeight ? screen_.y / referenceSize.y : screen_.x / referenceSize.x; }

// One reference side is kept and the other follows the screen's shape. With a reference of 1280 x
// 720 and a 1600 x 1000 screen, matching the width gives scale 1.25 and a canvas of 1280 x 800;
// matching the height gives 1152 x 720.
Vec2 Scene::CanvasSize() const {
    float aspect = screen_.x / screen_.y;
    return matchHeight ? Vec2{referenceSize.y * aspect, referenceSize.y}
                       : Vec2{referenceSize.x, referenceSize.x / aspect};
}

Vec2 Scene::ToPixels(Vec2 c) const {
    float s = ScaleFactor();
    return {c.x * s, screen_.y - c.y * s};
}

// An inactive node stops its whole subtree, so widgets and particles below it stand still. The
// child count is read again at every step, so a child appended meanwhile is updated in the same
// pass.
void Scene::UpdateNode(Node& node, float dt) {
    if (!node.ActiveInHierarchy()) return;
    if (node.widget) node.widget->Update(dt);
    if (node.particles) node.particles->Update(dt);
    // By index: an update may add nodes (destroying is deferred).
    for (std::size_t i = 0; i < node.Children().size(); ++i) UpdateNode(*node.Children()[i], dt);
}

void Scene::Update(float dt) {
    UpdateNode(root, dt);
    UpdateNode(persistentRoot, dt);
}

void Scene::Layout() {
    Vec2 canvas = CanvasSize();
    Rect area{0, 0, canvas.x, canvas.y};
    root.LayoutUnder({}, area);
    persistentRoot.LayoutUnder({}, area);
}

void Scene::SweepDestroyed() {
    // Spares both tree walks when nothing waits. Sweeping belongs outside UpdateNode, whose
    // recursion holds references to nodes.
    if (PendingDestroyCount() == 0) return;
    root.SweepDestroyed();
    persistentRoot.SweepDestroyed();
}

namespace {

// One stretch of texture coordinates cut where a repeating texture wraps, so
// each piece stays within one copy of the texture.
struct Span {
    float t0, t1;  // fraction of the quad
    float u0, u1;  // texture coordinate
};

// Returns the number of pieces written. A repeating range 0.5 to 2.25 gives three: 0.5 to 1, 0 to
// 1 and 0 to 0.25, ending at about 0.29, 0.86 and 1 of the quad.
int SplitRange(float from, float to, WrapMode wrap, Span (&out)[64]) {
    if (wrap == WrapMode::Clamp || (from >= 0 && to <= 1 && from <= to)) {
        out[0] = {0, 1, std::clamp(from, 0.0f, 1.0f), std::clamp(to, 0.0f, 1.0f)};
        return 1;
    }
    float length = to - from;
    // A reversed or empty range stays in one piece: the loop below walks upwards and divides by
    // the length.
    if (length <= 0) {
        out[0] = {0, 1, from, to};
        return 1;
    }
    int n = 0;
    float at = from;
    // The small tolerance avoids a sliver from rounding at the end, and the count keeps writes
    // inside `out`.
    while (at < to - 1e-6f && n < 64) {
        float cell = std::floor(at);
        float next = std::min(cell + 1, to);
        float a = at - cell, b = next - cell;
        // Odd copies run backwards, so a piece 0.25 to 1 becomes 0.75 to 0. Comparing with 0
        // rather than 1 also catches negative odd cells, whose remainder is -1.
        if (wrap == WrapMode::Mirror && static_cast<long long>(cell) % 2 != 0) {
            a = 1 - a;
            b = 1 - b;
        }
        out[n++] = {(at - from) / length, (next - from) / length, a, b};
        at = next;
    }
    return n;
}

}  // namespace

void Scene::DrawImage(Node& node, const Image& image, Color color, bool clipped, ClipRect clip, DrawList& list) {
    Texture* texture = image.texture ? image.texture.get() : WhiteTexture();
    const Affine& m = node.world;
    // Transforms all four corners, so turned nodes work, and drops empty pieces such as the slices
    // of a zero border.
    auto emit = [&](Rect r, float u0, float v0, float u1, float v1) {
        if (r.width <= 0 || r.height <= 0) return;
        Vec2 corners[4] = {ToPixels(m.Apply({r.x, r.y})), ToPixels(m.Apply({r.x + r.width, r.y})),
                           ToPixels(m.Apply({r.x + r.width, r.y + r.height})),
                           ToPixels(m.Apply({r.x, r.y + r.height}))};
        // Our v grows upwards, the renderer's downwards.
        list.Quad(texture, corners, u0, 1 - v0, u1, 1 - v1, color, clipped, clip);
    };
    Rect area = node.localRect;
    Vec2 tex = texture->Size();
    float ppu = image.pixelsPerUnit > 0 ? image.pixelsPerUnit : 1;

    if (!image.texture || image.type == ImageType::Simple) {
        if (image.preserveAspect && image.texture) {
            // The visible part of the texture sets the shape, not the whole of it. At a ratio of
            // 2, a 300 x 100 area shrinks to 200 x 100, moved right by 50; a 100 x 100 area
            // shrinks to 100 x 50, moved up by 25.
            float ta = (tex.x * image.uvRect.width) / (tex.y * image.uvRect.height);
            float aa = area.width / area.height;
            if (aa > ta) {
                float w = area.height * ta;
                area = {area.x + (area.width - w) * 0.5f, area.y, w, area.height};
            } else {
                float h = area.width / ta;
                area = {area.x, area.y + (area.height - h) * 0.5f, area.width, h};
            }
        }
        const Rect& uv = image.uvRect;
        Span us[64], vs[64];
        int nu = SplitRange(uv.x, uv.x + uv.width, texture->wrapMode, us);
        int nv = SplitRange(uv.y, uv.y + uv.height, texture->wrapMode, vs);
        // Cuts on both axes form a grid, with t0 and t1 placing each piece within the area.
        for (int j = 0; j < nv; ++j)
            for (int i = 0; i < nu; ++i)
                emit({area.x + area.width * us[i].t0, area.y + area.height * vs[j].t0,
                      area.width * (us[i].t1 - us[i].t0), area.height * (vs[j].t1 - vs[j].t0)},
                     us[i].u0, vs[j].u0, us[i].u1, vs[j].u1);
        return;
    }

    if (image.type == ImageType::Sliced) {
        // Border widths in canvas units, shrunk together when the rectangle is smaller than both.
        float l = image.border.left / ppu, r = image.border.right / ppu;
        float b = image.border.bottom / ppu, t = image.border.top / ppu;
        // Borders of 30 and 10 in a width of 20 are halved to 15 and 5; the middle column is then
        // empty and emit skips it.
        if (l + r > area.width && l + r > 0) {
            float k = area.width / (l + r);
            l *= k;
            r *= k;
        }
        if (b + t > area.height && b + t > 0) {
            float k = area.height / (b + t);
            b *= k;
            t *= k;
        }
        float xs[4] = {area.x, area.x + l, area.x + area.width - r, area.x + area.width};
        float ys[4] = {area.y, area.y + b, area.y + area.height - t, area.y + area.height};
        // Taken from the unshrunk borders in texels, so a shrunk corner still shows its whole part
        // of the texture.
        float us[4] = {0, image.border.left / tex.x, 1 - image.border.right / tex.x, 1};
        float vs[4] = {0, image.border.bottom / tex.y, 1 - image.border.top / tex.y, 1};
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                if (i == 1 && j == 1 && !image.fillCenter) continue;
                emit({xs[i], ys[j], xs[i + 1] - xs[i], ys[j + 1] - ys[j]}, us[i], vs[j], us[i + 1], vs[j + 1]);
            }
        return;
    }

    // Tiled: copies of the texture at its native size from the lower-left corner,
    // the last ones cut. Bounded so a tiny tile on a huge rectangle cannot flood a frame.
    float tw = tex.x / ppu, th = tex.y / ppu;
    int nx = std::min(64, static_cast<int>(std::ceil(area.width / tw)));
    int ny = std::min(64, static_cast<int>(std::ceil(area.height / th)));
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            float x = area.x + i * tw, y = area.y + j * th;
            // The last tile is cut in size and texture alike: a width of 250 with tiles of 100
            // takes three columns, the third 50 wide and ending at u = 0.5.
            float w = std::min(tw, area.x + area.width - x), h = std::min(th, area.y + area.height - y);
            emit({x, y, w, h}, 0, 0, w / tw, h / th);
        }
}

// Paints the image, then text, particles and children, so later ones lie on top. Alpha and clip
// are passed by value: what a node changes reaches its descendants but not its siblings.
void Scene::DrawNode(Node& node, float alpha, bool clipped, ClipRect clip, DrawList& list) {
    if (!node.ActiveInHierarchy()) return;
    if (node.group) alpha *= node.group->alpha;
    if (alpha <= 0) return;
    if (node.image) {
        Color c = node.image->color * node.image->stateTint;
        c.a *= alpha;
        DrawImage(node, *node.image, c, clipped, clip, list);
    }
    if (node.text && !node.text->text.empty()) {
        const TextLayout& layout = EnsureTextLayout(*node.text, node.localRect, ScaleFactor());
        const Affine& m = node.world;
        for (const GlyphQuad& q : layout.quads) {
            Color c = node.text->color;
            if (layout.styleHasColor[q.style]) {
                Color tag = layout.styleColor[q.style];
                // A colour from a tag replaces the text's own but keeps its fade: a tag alpha of 1
                // in text of alpha 0.5 gives 0.5.
                c = {tag.r, tag.g, tag.b, tag.a * c.a};
            }
            c = c * node.text->stateTint;
            c.a *= alpha;
            const Rect& r = q.rect;
            Vec2 corners[4] = {ToPixels(m.Apply({r.x, r.y})), ToPixels(m.Apply({r.x + r.width, r.y})),
                               ToPixels(m.Apply({r.x + r.width, r.y + r.height})),
                               ToPixels(m.Apply({r.x, r.y + r.height}))};
            list.Quad(q.texture.get(), corners, 0, 1, 1, 0, c, clipped, clip);
        }
    }
    // Placed after the image and text, so a mask cuts the node's particles and children but not
    // its own graphic.
    if (node.mask) {
        Rect b = node.WorldBounds();
        Vec2 lo = ToPixels({b.x, b.y + b.height}), hi = ToPixels({b.x + b.width, b.y});
        // Rounded outwards to keep partly covered pixels: from 10.4 to 20.2 gives x = 10 and a
        // width of 11.
        ClipRect mine{static_cast<int>(std::floor(lo.x)), static_cast<int>(std::floor(lo.y)),
                      static_cast<int>(std::ceil(hi.x) - std::floor(lo.x)),
                      static_cast<int>(std::ceil(hi.y) - std::floor(lo.y))};
        // A nested mask can narrow the clip but not widen it; masks that do not overlap give a
        // zero size, which ends the subtree below.
        if (clipped) {
            int x0 = std::max(mine.x, clip.x), y0 = std::max(mine.y, clip.y);
            int x1 = std::min(mine.x + mine.w, clip.x + clip.w), y1 = std::min(mine.y + mine.h, clip.y + clip.h);
            mine = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
        }
        clipped = true;
        clip = mine;
        if (clip.w <= 0 || clip.h <= 0) return;
    }
    if (node.particles) {
        const ParticleSystem& ps = *node.particles;
        Texture* texture = ps.texture ? ps.texture.get() : DotTexture();
        for (int i = 0; i < ps.AliveCount(); ++i) {
            const Particle& p = ps.At(i);
            float t = p.age / p.lifetime;
            Color c{ps.startColor.r + (ps.endColor.r - ps.startColor.r) * t,
                    ps.startColor.g + (ps.endColor.g - ps.startColor.g) * t,
                    ps.startColor.b + (ps.endColor.b - ps.startColor.b) * t,
                    (ps.startColor.a + (ps.endColor.a - ps.startColor.a) * t) * alpha};
            // Particle positions are used as canvas coordinates without the node's transform. cs
            // and sn are the rotated half size: for size 10 at 0 degrees they are 5 and 0, giving
            // corners 5 units from the centre on each axis.
            float h = p.size * 0.5f;
            float rad = p.rotation * 3.14159265f / 180.0f;
            float cs = std::cos(rad) * h, sn = std::sin(rad) * h;
            Vec2 corners[4] = {ToPixels({p.position.x - cs + sn, p.position.y - sn - cs}),
                               ToPixels({p.position.x + cs + sn, p.position.y + sn - cs}),
                               ToPixels({p.position.x + cs - sn, p.position.y + sn + cs}),
                               ToPixels({p.position.x - cs - sn, p.position.y - sn + cs})};
            list.Quad(texture, corners, 0, 1, 1, 0, c, clipped, clip);
        }
    }
    for (auto& child : node.Children()) DrawNode(*child, alpha, clipped, clip, list);
}

void Scene::BuildDrawList(DrawList& list) {
    list.Clear();
    DrawNode(root, 1, false, {}, list);
    DrawNode(persistentRoot, 1, false, {}, list);
}

// Expects a point in canvas units. Children are asked last to first and before the node itself,
// the reverse of painting, so the topmost target wins. Without a mask, a child outside its
// parent's rectangle can still be hit.
Node* Scene::HitNode(Node& node, Vec2 p) const {
    if (!node.ActiveInHierarchy()) return nullptr;
    // A group faded out completely takes no touches either: hidden banners
    // and pages must not sit invisibly over the controls below them.
    if (node.group && (!node.group->blocksRaycasts || node.group->alpha <= 0)) return nullptr;
    // Moving the point into the node's own space lets a plain rectangle test serve turned and
    // scaled nodes.
    Vec2 local = node.world.Inverse().Apply(p);
    bool inside = node.localRect.Contains(local);
    if (node.mask && !inside) return nullptr;
    const auto& children = node.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Node* hit = HitNode(**it, p)) return hit;
    Graphic* g = node.GetGraphic();
    if (g && g->raycastTarget && inside) return &node;
    return nullptr;
}

Node* Scene::HitTest(Vec2 p) const {
    if (Node* hit = HitNode(const_cast<Node&>(persistentRoot), p)) return hit;
    return HitNode(const_cast<Node&>(root), p);
}

Node* Scene::Find(std::string_view path) const {
    // Here the main tree goes first, unlike in HitTest, so it wins when both trees hold the same
    // path.
    if (Node* n = root.Find(path)) return n;
    return persistentRoot.Find(path);
}

Node& Scene::Get(std::string_view path) const {
    if (Node* n = Find(path)) return *n;
    return root.Get(path);  // throws, naming the first missing segment
}

}  // namespace Lumavell::Engine
