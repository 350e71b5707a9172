#include "placement.h"

#include <cmath>
#include <numbers>

namespace core {

namespace {

TVec3f single(TVec3d v)
{
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

TVec3d turn(const TVec4f& q, const TMatrix4f& m)
{
    const TVec4f o = vec_transform(q, m);
    return {o.x, o.y, o.z};
}

}  // namespace

TVec3d normalised(TVec3d v)
{
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len == 0)
        return v;
    if (!std::isfinite(len))
        return {};
    return {v.x / len, v.y / len, v.z / len};
}

Placement make_placement(TVec3d start, TVec3d axis, double angle)
{
    Placement pl{start, axis, angle, {}};
    const TVec3f unit = single(normalised(axis));
    const float radians = static_cast<float>(std::numbers::pi_v<long double> * angle * (1.0L / 180));
    pl.m = rotation_matrix(unit, radians);
    return pl;
}

TVec3d rotate_point0(TVec3d p, const Placement& pl, double s)
{
    const TVec3d o = turn({float(p.x), float(p.y), float(p.z * s), 1.0f}, pl.m);
    return {o.x + pl.start.x, o.y + pl.start.y, o.z + pl.start.z};
}

TVec3d rotate_norm0(TVec3d n, const Placement& pl, double s)
{
    return turn({float(n.x), float(n.y), float(n.z / s), 1.0f}, pl.m);
}

TVec3d facet_normal(TVec3d A, TVec3d B, TVec3d C, TVec3d D, const Placement& pl, double s,
                    std::vector<TSurfacePoint>& points)
{
    TVec3f n = vec_cross(vec_subtract(single(A), single(B)), vec_subtract(single(A), single(C)));
    if (n.x == 0 && n.y == 0 && n.z == 0)
        n = vec_cross(vec_subtract(single(D), single(B)), vec_subtract(single(A), single(B)));

    const TVec3d mid{(B.x + C.x) / 2, (B.y + C.y) / 2, (B.z + C.z) / 2};
    TSurfacePoint& sp = points.emplace_back();
    sp.pos = rotate_point0(mid, pl, s);
    sp.base = sp.pos;
    sp.normal = normalised(rotate_norm0(normalised({n.x, n.y, n.z}), pl, s));
    return {mid.x + n.x, mid.y + n.y, mid.z + n.z};
}

}  // namespace core
