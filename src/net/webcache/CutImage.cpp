#include "net/webcache/CutImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Lumavell::Net {

namespace {

using Engine::Color32;

int RoundToInt(float value) { return static_cast<int>(std::nearbyint(value)); }  // halves to even

// A float as an integer truncated towards zero, saturating instead of
// overflowing (the key of a NaN or huge size still is a key).
long long Truncated(float value) {
    if (std::isnan(value)) return 0;
    constexpr double LIMIT = 1e15;
    return static_cast<long long>(std::clamp(static_cast<double>(value), -LIMIT, LIMIT));
}

}  // namespace

std::shared_ptr<Engine::Texture> CutImage(const Engine::Texture& source, float sizeX, float sizeY, float borderRadius) {
    if (!(std::isfinite(sizeX) && std::isfinite(sizeY) && sizeX > 0 && sizeY > 0))
        throw std::invalid_argument("Cut image: the frame size must be positive (" + std::to_string(sizeX) + " x " +
                                    std::to_string(sizeY) + ")");
    if (std::isnan(borderRadius)) throw std::invalid_argument("Cut image: the corner radius is NaN");

    const int W = source.Width();
    const int H = source.Height();
    const float aspect = sizeX / sizeY;
    int w, h;
    if (aspect > static_cast<float>(W) / static_cast<float>(H)) {
        w = W;
        h = RoundToInt(static_cast<float>(W) / aspect);
    } else {
        h = H;
        w = RoundToInt(aspect * static_cast<float>(H));
    }
    w = std::clamp(w, 1, W);
    h = std::clamp(h, 1, H);

    auto cut = std::make_shared<Engine::Texture>(w, h);
    cut->wrapMode = Engine::WrapMode::Mirror;
    cut->name = source.name + " (cut)";
    const int x0 = (W - w) / 2;
    const int y0 = (H - h) / 2;
    std::span<const Color32> from = source.Pixels();
    std::span<Color32> to = cut->Pixels();
    for (int y = 0; y < h; ++y) {
        std::memcpy(&to[static_cast<std::size_t>(y) * w], &from[static_cast<std::size_t>(y0 + y) * W + x0],
                    static_cast<std::size_t>(w) * sizeof(Color32));
    }

    // The radius in texture pixels, at most half the shorter side: a larger
    // one would put the corners' centres outside the picture and clear it.
    const double r = std::min(static_cast<double>(w) * borderRadius / sizeX, std::min(w, h) / 2.0);
    const double n = std::trunc(r) + 1;
    if (n >= 0) {
        // Each corner owns its quarter (the middle row and column are shared
        // with the same value), so the four mirrored writes never leave the
        // texture and never disagree when the radius passes half the frame.
        const int rows = std::min(static_cast<int>(n), (h + 1) / 2 - 1);
        const int cols = std::min(static_cast<int>(n), (w + 1) / 2 - 1);
        auto set = [&](int x, int y, Color32 c) { to[static_cast<std::size_t>(y) * w + x] = c; };
        for (int i = 0; i <= rows; ++i) {
            for (int j = 0; j <= cols; ++j) {
                const double di = r - (i + 0.5), dj = r - (j + 0.5);
                const double d = std::sqrt(di * di + dj * dj);
                if (d <= r) break;
                const int xs[2] = {j, w - 1 - j};
                const int ys[2] = {i, h - 1 - i};
                for (int y : ys) {
                    for (int x : xs) {
                        Color32 c = to[static_cast<std::size_t>(y) * w + x];
                        if (d - r < CUT_FEATHER) {
                            c.a = static_cast<std::uint8_t>(std::lround(std::clamp(1 - (d - r), 0.0, 1.0) * 255));
                        } else {
                            c = CUT_CLEAR;
                        }
                        set(x, y, c);
                    }
                }
            }
        }
    }
    cut->MarkChanged();
    return cut;
}

std::string BuildCutKey(std::string_view textureKey, float sizeX, float sizeY, float borderRadius) {
    return std::string(textureKey) + "-cut" + std::to_string(Truncated(sizeX)) + "x" +
           std::to_string(Truncated(sizeY)) + "-" + std::to_string(Truncated(borderRadius)) + ".png";
}

}  // namespace Lumavell::Net
