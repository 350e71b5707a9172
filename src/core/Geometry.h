// Single-precision vector and matrix helpers used to place surface points and normals.
// Standard C++ only. Angles here are radians; arithmetic runs in double, results are rounded to float.
#pragma once

namespace core {

struct TVec3f {
    float x = 0, y = 0, z = 0;
};

struct TVec4f {
    float x = 0, y = 0, z = 0, w = 0;
};

/// Row-major 4 x 4 matrix: element (r, c) is m[4 * r + c]. Points are row vectors multiplied from the left.
struct TMatrix4f {
    float m[16] = {};
    float operator()(int r, int c) const { return m[4 * r + c]; }
    float& operator()(int r, int c) { return m[4 * r + c]; }
};

/// a - b.
TVec3f vec_subtract(TVec3f a, TVec3f b);
/// Right-handed cross product a x b.
TVec3f vec_cross(TVec3f a, TVec3f b);
/// Row vector v times m; all four components, w included.
TVec4f vec_transform(TVec4f v, TMatrix4f m);
/// Matrix that turns a row vector by angle (radians, right-handed) about axis, which must have length 1.
TMatrix4f rotation_matrix(TVec3f axis, float angle);

}  // namespace core
