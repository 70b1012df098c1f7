#pragma once
// One colour for several graphics at once (block skins, vote buttons). With
// shouldPerserveAlpha each graphic keeps its own alpha and takes only the hue.

#include <vector>

#include "toolkit/SettableTasks.h"

namespace Uif::Settables {

template <Tasks::ColorValue C>
class MultiGraphicColorSettable final : public ISettable<C> {
public:
    C Get() override { return color; }

    void Set(const C& c) override {
        color = c;
        for (ISettable<C>* graphic : graphics) {
            if (graphic == nullptr) continue;
            if (shouldPerserveAlpha) {
                C own = graphic->Get();
                C mixed = c;
                mixed.a = own.a;
                graphic->Set(mixed);
            } else {
                graphic->Set(c);
            }
        }
    }

    // After editing the list: drops empty entries and applies the colour again.
    void Validate() {
        std::erase(graphics, nullptr);
        Set(color);
    }

    C color{};
    bool shouldPerserveAlpha = false;
    // Borrowed: each graphic's colour settable outlives this component.
    std::vector<ISettable<C>*> graphics;
};

}  // namespace Uif::Settables
