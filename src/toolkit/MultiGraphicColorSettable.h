#pragma once
// One colour for several graphics at once (block skins, vote buttons). With
// shouldPerserveAlpha each graphic keeps its own alpha and takes only the hue.
// A graphic is either anything with a `color` field of type C (the engine's
// images and texts: MultiGraphicColorSettable<Color, Graphic>) or a settable
// of C.

#include <vector>

#include "toolkit/SettableTasks.h"

namespace Uif::Settables {

template <Tasks::ColorValue C, class Graphic = ISettable<C>>
class MultiGraphicColorSettable final : public ISettable<C> {
public:
    C Get() override { return color; }

    void Set(const C& c) override {
        color = c;
        for (Graphic* graphic : graphics) {
            if (graphic == nullptr) continue;
            C next = c;
            if (shouldPerserveAlpha) next.a = ColorOf(*graphic).a;
            SetColorOf(*graphic, next);
        }
    }

    // After editing the list: drops empty entries and applies the colour again.
    void Validate() {
        std::erase(graphics, nullptr);
        Set(color);
    }

    C color{};
    bool shouldPerserveAlpha = false;
    // Borrowed: each graphic outlives this component.
    std::vector<Graphic*> graphics;

private:
    static C ColorOf(Graphic& g) {
        if constexpr (requires { g.color; }) {
            return g.color;
        } else {
            return g.Get();
        }
    }
    static void SetColorOf(Graphic& g, const C& c) {
        if constexpr (requires { g.color; }) {
            g.color = c;
        } else {
            g.Set(c);
        }
    }
};

}  // namespace Uif::Settables
