#pragma once
// One colour for several graphics at once (block skins, vote buttons). With
// shouldPerserveAlpha each graphic keeps its own alpha and takes only the hue.
// A graphic is either anything with a `color` field of type C (the engine's
// images and texts: MultiGraphicColorSettable<Color, Graphic>) or a settable
// of C.

#include <vector>

#include "toolkit/Lifetime.h"
#include "toolkit/SettableTasks.h"

namespace Uif::Settables {

template <Tasks::ColorValue C, class Graphic = ISettable<C>>
class MultiGraphicColorSettable final : public ISettable<C> {
public:
    C Get() override { return color; }

    void Set(const C& c) override {
        color = c;
        for (const GraphicRef& ref : graphics) {
            Graphic* graphic = Resolve(ref);
            if (graphic == nullptr) continue;
            C next = c;
            if (shouldPerserveAlpha) next.a = ColorOf(*graphic).a;
            SetColorOf(*graphic, next);
        }
    }

    // After editing the list: drops empty entries (and graphics that no
    // longer exist) and applies the colour again.
    void Validate() {
        std::erase_if(graphics, [](const GraphicRef& ref) { return Resolve(ref) == nullptr; });
        Set(color);
    }

    // Graphics that carry a Lifetime are held weakly and skipped once gone;
    // any other graphic must outlive this component.
    using GraphicRef = typename BorrowOf<Graphic>::Pointer;

    C color{};
    bool shouldPerserveAlpha = false;
    std::vector<GraphicRef> graphics;

private:
    static Graphic* Resolve(const GraphicRef& ref) {
        if constexpr (Tracked<Graphic>) {
            return ref.Get();
        } else {
            return ref;
        }
    }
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
