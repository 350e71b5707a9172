// The vector types of the program and their arithmetic: TVec3d, the double-precision point or vector
// of scene and view coordinates, and the single-precision vectors and rotation matrix that place
// surface points and normals. Standard C++ only. Angles here are radians; the single-precision
// helpers compute in double and round only their results to float.
#pragma once

#include <algorithm>
#include <cmath>

namespace core {

/// Point or vector in scene or view coordinates. Its operators compute each component in double.
struct TVec3d {
    double x = 0, y = 0, z = 0;
    friend bool operator==(const TVec3d&, const TVec3d&) = default;
};

constexpr TVec3d operator+(TVec3d a, TVec3d b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
constexpr TVec3d operator-(TVec3d a, TVec3d b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
constexpr TVec3d operator-(TVec3d a)
{
    return {-a.x, -a.y, -a.z};
}
constexpr TVec3d operator*(double k, TVec3d a)
{
    return {k * a.x, k * a.y, k * a.z};
}
constexpr TVec3d operator*(TVec3d a, double k)
{
    return {a.x * k, a.y * k, a.z * k};
}
/// Each component divided by k (not multiplied by 1 / k, which rounds differently).
constexpr TVec3d operator/(TVec3d a, double k)
{
    return {a.x / k, a.y / k, a.z / k};
}
/// a.x b.x + a.y b.y + a.z b.z, summed in this order.
constexpr double dot(TVec3d a, TVec3d b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
/// Right-handed cross product a x b.
constexpr TVec3d cross(TVec3d a, TVec3d b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
/// Euclidean length, sqrt(dot(a, a)).
inline double length(TVec3d a)
{
    return std::sqrt(dot(a, a));
}

/// A double-precision affine map p' = l p + t: the core's one such type, beside the single-precision
/// TMatrix4f that replicates what the drawing rounds to.
struct Affine3d {
    double l[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    TVec3d t;

    /// l p + t, each row summed from its first column on.
    constexpr TVec3d operator()(const TVec3d& p) const
    {
        return {l[0][0] * p.x + l[0][1] * p.y + l[0][2] * p.z + t.x,
                l[1][0] * p.x + l[1][1] * p.y + l[1][2] * p.z + t.y,
                l[2][0] * p.x + l[2][1] * p.y + l[2][2] * p.z + t.z};
    }

    /// The map that applies b first, then this one (as glMultMatrix composes).
    constexpr Affine3d operator*(const Affine3d& b) const
    {
        Affine3d r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.l[i][j] = l[i][0] * b.l[0][j] + l[i][1] * b.l[1][j] + l[i][2] * b.l[2][j];
        r.t = (*this)(b.t);
        return r;
    }
};

/// The turn glRotate makes, in double precision: right-handed by angle degrees about (x, y, z),
/// normalised. False for an axis of no length, for which glRotate leaves the matrix as it is.
bool gl_rotation(double angle, double x, double y, double z, Affine3d& turn);

/// A sphere holding points: radius < 0 holds none, an infinite one any.
struct Sphere {
    TVec3d centre;
    double radius = -1;
};

/// The sphere about the box of the points for_each(f) hands to f (TVec3d, twice over): the box's
/// centre, the distance to the farthest point and a relative and an absolute 1e-9 to spare;
/// radius infinite when a point is not finite, -1 when there is none.
template <class ForEach>
Sphere bounding_sphere(const ForEach& for_each)
{
    bool any = false, finite = true;
    TVec3d lo, hi;
    for_each([&](const TVec3d& p) {
        lo = any ? TVec3d{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)} : p;
        hi = any ? TVec3d{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)} : p;
        any = true;
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
    });
    if (!any)
        return {};
    const TVec3d centre = (lo + hi) / 2;
    double r2 = 0;
    for_each([&](const TVec3d& p) {
        const TVec3d d = p - centre;
        r2 = std::max(r2, dot(d, d));
    });
    return {centre, finite ? std::sqrt(r2) * (1 + 1e-9) + 1e-9 : INFINITY};
}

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

/// v rounded to single precision, component by component.
constexpr TVec3f narrow(TVec3d v)
{
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}
/// v widened to double precision; exact.
constexpr TVec3d widen(TVec3f v)
{
    return {v.x, v.y, v.z};
}

/// a - b.
TVec3f vec_subtract(TVec3f a, TVec3f b);
/// Right-handed cross product a x b.
TVec3f vec_cross(TVec3f a, TVec3f b);
/// Row vector v times m; all four components, w included.
TVec4f vec_transform(TVec4f v, TMatrix4f m);
/// Matrix that turns a row vector by angle (radians, right-handed) about axis, which must have length 1.
TMatrix4f rotation_matrix(TVec3f axis, float angle);

}  // namespace core
