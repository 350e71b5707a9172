// Element placement: carries local points and normals of an element into scene coordinates by the
// same turn OpenGL applies to its geometry, and records facet surface points. Angles in degrees.
#pragma once

#include "core/Geometry.h"
#include "core/scene.h"

#include <cmath>
#include <vector>

namespace core {

/// An element's placement: start point, rotation axis (any length, not zero) and angle in degrees,
/// with the single-precision rotation matrix derived from them once.
struct Placement {
    TVec3d start;
    TVec3d axis;
    double angle = 0;
    TMatrix4f m;
};

/// Builds the placement; the matrix is rotation_matrix of the normalised axis and the angle in radians.
Placement make_placement(TVec3d start, TVec3d axis, double angle);

/// Scene position of local point p, its z scaled by s: start + R (p.x, p.y, s p.z).
/// The turned offset carries single precision, the start point double.
TVec3d rotate_point0(TVec3d p, const Placement& pl, double s);

/// Scene direction of local normal n under z scale s: R (n.x, n.y, n.z / s); not normalised.
TVec3d rotate_norm0(TVec3d n, const Placement& pl, double s);

/// Records the surface point of facet A, B, C (local corners before the z scale s) into points and
/// returns the normal for OpenGL: the diagonal midpoint (B + C) / 2 plus the raw cross product
/// (A - B) x (A - C). Where that product is zero (a corner collapsed, as at a cone's apex) the
/// facet's other triangle, through the fourth corner D, gives it instead: (D - B) x (A - B).
TVec3d facet_normal(TVec3d A, TVec3d B, TVec3d C, TVec3d D, const Placement& pl, double s,
                    std::vector<TSurfacePoint>& points);

/// v scaled to length 1; a zero vector stays zero, one of no finite length becomes zero. Inline:
/// the export's normals take it a few thousand times an element.
inline TVec3d normalised(TVec3d v)
{
    const double len = length(v);
    if (len == 0)
        return v;
    if (!std::isfinite(len))
        return {};
    return v / len;
}

}  // namespace core
