#include "projection.h"

#include "checked.h"

#include <cmath>
#include <numbers>

namespace core {

namespace {

constexpr double kDeg = 180 / std::numbers::pi;  // radians to degrees
constexpr double kRad = std::numbers::pi / 180;  // degrees to radians

// Angle of (a, b) measured from the a axis toward b, in degrees; (0, 0) gives -90.
double polar_angle(double a, double b)
{
    if (a != 0) {
        double t = std::atan(b / a) * kDeg;
        if (a < 0)
            t += 180;
        return t;
    }
    return b > 0 ? 90 : -90;
}

}  // namespace

TVec3d rotate_point(const Camera& cam, TVec3d P)
{
    const double m1 = std::sqrt(P.y * P.y + P.z * P.z);
    const double t1 = polar_angle(P.y, P.z) + cam.angle_x;
    const double z1 = m1 * std::sin(t1 * kRad);
    const double y1 = m1 * std::cos(t1 * kRad);
    const double m2 = std::sqrt(P.x * P.x + z1 * z1);
    const double t2 = polar_angle(z1, P.x) + cam.angle_y;
    return {m2 * std::sin(t2 * kRad) + cam.shift_x, y1 + cam.shift_y, m2 * std::cos(t2 * kRad) + cam.shift_z};
}

Projection make_projection(const Viewport& vp, float shift_z)
{
    Projection p;
    if (vp.empty())
        return p;
    p.valid = true;
    p.aspect = static_cast<double>(vp.vp_w) / vp.vp_h;
    p.z_far = std::fabs(shift_z) * 10.0;
    return p;
}

ViewMatrix::ViewMatrix(const Camera& cam)
{
    const double sa = std::sin(cam.angle_x * kRad), ca = std::cos(cam.angle_x * kRad);
    const double sb = std::sin(cam.angle_y * kRad), cb = std::cos(cam.angle_y * kRad);
    xx = cb, xy = sa * sb, xz = ca * sb;
    yy = ca, yz = -sa;
    zx = -sb, zy = sa * cb, zz = ca * cb;
    sx = cam.shift_x, sy = cam.shift_y, sz = cam.shift_z;
}

double pick_factor(std::int32_t vp_h)
{
    return static_cast<double>(std::fabs(vp_h * kFocal));
}

bool pick_coordinate(double c, double factor, double z, std::int32_t& out)
{
    const long double v = std::nearbyint(static_cast<long double>(c) * factor / std::fabs(z));
    if (!(v >= -2147483648.0L && v <= 2147483647.0L))
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

PickProjection pick_projection(const Camera& cam, std::int32_t vp_h, TVec3d p)
{
    PickProjection r;
    r.view = rotate_point(cam, p);
    const double factor = pick_factor(vp_h);
    r.fits = pick_coordinate(r.view.x, factor, r.view.z, r.offset.x) &&
             pick_coordinate(r.view.y, factor, r.view.z, r.offset.y);
    return r;
}

WindowPos window_position(const Viewport& vp, Offset o)
{
    return {std::int64_t{o.x} + vp.vp_w / 2, std::int64_t{vp.vp_y} + vp.vp_h / 2 - o.y};
}

Offset label_offset(TVec3d v, std::int32_t vp_h)
{
    const double factor = std::fabs((kFocal / v.z) * vp_h);
    return {round_saturated(v.x * factor), round_saturated(v.y * factor)};
}

Readouts set_label(const Camera& cam, const Bounds& b, std::int32_t vp_h)
{
    Readouts r;
    const TVec3d ref1{30 - (b.max_x - b.min_x) * 0.5, 50 - (b.max_y - b.min_y) * 0.5, 40 - (b.max_z - b.min_z) * 0.5};
    r.ref1 = label_offset(rotate_point(cam, ref1), vp_h);
    r.ax = round_saturated(cam.angle_x);
    r.ay = round_saturated(cam.angle_y);
    r.ref2 = label_offset(rotate_point(cam, {0, 0, 100}), vp_h);
    return r;
}

Offset mouse_offset(const Viewport& vp, std::int32_t X, std::int32_t Y)
{
    return {checked::sub(X, vp.vp_w / 2), checked::add(checked::add(checked::neg(Y), vp.vp_y), vp.vp_h / 2)};
}

std::int64_t distance_readout(float shift_z)
{
    return round_saturated64(shift_z);
}

}  // namespace core
