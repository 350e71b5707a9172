/*
 * Works out the rotation matrix once in make_placement(), then turns points and normals through it
 * in single precision. Points gain the start afterwards in double; normals do not. facet_normal()
 * uses both paths to record one surface point per call.
 */
#include "core/placement.h"

#include <cmath>
#include <numbers>

namespace core {

namespace {

TVec3d turn(const TVec4f& q, const TMatrix4f& m)
{
    const TVec4f o = vec_transform(q, m);
    return {o.x, o.y, o.z};
}

}  // namespace

Placement make_placement(TVec3d start, TVec3d axis, double angle)
{
    Placement pl{start, axis, angle, {}};
    const TVec3f unit = narrow(normalised(axis));
    const float radians = static_cast<float>(std::numbers::pi_v<long double> * angle * (1.0L / 180));
    pl.m = rotation_matrix(unit, radians);
    return pl;
}

TVec3d rotate_point0(TVec3d p, const Placement& pl, double s)
{
    return turn({float(p.x), float(p.y), float(p.z * s), 1.0f}, pl.m) + pl.start;
}

TVec3d rotate_norm0(TVec3d n, const Placement& pl, double s)
{
    // Dividing z by s, where points multiply by it, keeps the normal perpendicular to the
    // stretched surface; s must not be 0.
    return turn({float(n.x), float(n.y), float(n.z / s), 1.0f}, pl.m);
}

TVec3d facet_normal(TVec3d A, TVec3d B, TVec3d C, TVec3d D, const Placement& pl, double s,
                    std::vector<TSurfacePoint>& points)
{
    TVec3f n = vec_cross(vec_subtract(narrow(A), narrow(B)), vec_subtract(narrow(A), narrow(C)));
    if (n.x == 0 && n.y == 0 && n.z == 0)
        n = vec_cross(vec_subtract(narrow(D), narrow(B)), vec_subtract(narrow(A), narrow(B)));

    const TVec3d mid = (B + C) / 2;
    TSurfacePoint& sp = points.emplace_back();
    sp.pos = rotate_point0(mid, pl, s);
    sp.base = sp.pos;
    sp.normal = normalised(rotate_norm0(normalised(widen(n)), pl, s));
    // Still local and before the z scale, unlike the point recorded above.
    return mid + widen(n);
}

}  // namespace core
