#pragma once
// The toolkit's own 2-vector (the toolkit links nothing, so it cannot use the
// engine's); layout watchers report sizes in it.

namespace Uif {

struct Vector2 {
    float x = 0;
    float y = 0;
    friend bool operator==(Vector2, Vector2) = default;
};

}  // namespace Uif
