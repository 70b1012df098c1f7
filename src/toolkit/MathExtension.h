#pragma once
// Component-wise helpers over any 2- or 3-vector with float x, y (and z).

namespace Uif::Extensions {

struct MathExtension {
    // Drops the z component: MathExtension::Vec2<Vec2>(scale).
    template <class V2, class V3>
    static V2 Vec2(const V3& v) {
        return V2{v.x, v.y};
    }
    template <class V2>
    static V2 Div(V2 a, const V2& b) {
        a.x /= b.x;
        a.y /= b.y;
        return a;
    }
    template <class V2>
    static V2 Mult(V2 a, const V2& b) {
        a.x *= b.x;
        a.y *= b.y;
        return a;
    }
};

}  // namespace Uif::Extensions
