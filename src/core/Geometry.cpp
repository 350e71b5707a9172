/*
 * Single-precision vector arithmetic and two builders of the same right-handed turn. The builders
 * use opposite layouts: rotation_matrix is meant for row vectors, as vec_transform multiplies
 * them, while gl_rotation fills a map applied to column vectors. Their off-diagonal signs are
 * therefore transposed, and entries can't be copied from one to the other.
 */
#include "core/Geometry.h"

#include <cmath>
#include <numbers>

namespace core {

TVec3f vec_subtract(TVec3f a, TVec3f b)
{
    return {static_cast<float>(double(a.x) - b.x), static_cast<float>(double(a.y) - b.y),
            static_cast<float>(double(a.z) - b.z)};
}

TVec3f vec_cross(TVec3f a, TVec3f b)
{
    // Widening the first factor makes each product exact, so nearly parallel vectors keep their
    // small difference.
    const double x = double(a.y) * b.z - double(a.z) * b.y;
    const double y = double(a.z) * b.x - double(a.x) * b.z;
    const double z = double(a.x) * b.y - double(a.y) * b.x;
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

TVec4f vec_transform(TVec4f v, TMatrix4f m)
{
    float out[4];
    // Column c of m gives component c; with w = 0, row 3 adds nothing.
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<float>(double(v.x) * m(0, c) + double(v.y) * m(1, c) + double(v.z) * m(2, c) +
                                    double(v.w) * m(3, c));
    return {out[0], out[1], out[2], out[3]};
}

TMatrix4f rotation_matrix(TVec3f axis, float angle)
{
    const double x = axis.x, y = axis.y, z = axis.z;
    const double s = std::sin(double(angle));
    const double c = std::cos(double(angle));
    // About (0, 0, 1) by pi / 2, r(0, 1) is 1, so x turns to y.
    const double t = 1.0 - c;
    TMatrix4f r;
    auto set = [&r](int row, int col, double v) { r(row, col) = static_cast<float>(v); };
    set(0, 0, x * x + c * (1 - x * x));
    set(0, 1, x * y * t + s * z);
    set(0, 2, x * z * t - s * y);
    set(1, 0, x * y * t - s * z);
    set(1, 1, y * y + c * (1 - y * y));
    set(1, 2, y * z * t + s * x);
    set(2, 0, x * z * t + s * y);
    set(2, 1, y * z * t - s * x);
    set(2, 2, z * z + c * (1 - z * z));
    set(3, 3, 1.0);
    return r;
}

bool gl_rotation(double angle, double x, double y, double z, Affine3d& turn)
{
    const double len = std::sqrt(x * x + y * y + z * z);
    // Written as a negation so that a NaN length is refused too; turn stays untouched.
    if (!(len > 0))
        return false;
    const double ax = x / len, ay = y / len, az = z / len;
    const double a = angle * (std::numbers::pi / 180), c = std::cos(a), s = std::sin(a), k = 1 - c;
    turn = {{{ax * ax * k + c, ax * ay * k - az * s, ax * az * k + ay * s},
             {ay * ax * k + az * s, ay * ay * k + c, ay * az * k - ax * s},
             {az * ax * k - ay * s, az * ay * k + ax * s, az * az * k + c}},
            {}};
    return true;
}

}  // namespace core
