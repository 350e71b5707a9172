#include "core/projection.h"

#include "core/checked.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace core {

namespace {

using extended = long double;

constexpr extended kDeg = 180 / std::numbers::pi_v<extended>;  // radians to degrees
constexpr extended kRad = std::numbers::pi_v<extended> / 180;  // degrees to radians

// An extended-precision result held as a double: the one rounding each named result takes.
constexpr double held(extended v)
{
    return static_cast<double>(v);
}

// Angle of (a, b) measured from the a axis toward b, in degrees; (0, 0) gives -90. Each step is
// evaluated in extended precision and held as a double.
double polar_angle(double a, double b)
{
    if (a != 0) {
        double t = static_cast<double>(std::atan(extended{b} / a) * kDeg);
        if (a < 0)
            t = static_cast<double>(extended{t} + 180);
        return t;
    }
    return b > 0 ? 90 : -90;
}

}  // namespace

TVec3d rotate_point(const Camera& cam, TVec3d P)
{
    // Every right-hand side runs in extended precision; every named result is held as a double.
    const double m1 = held(std::sqrt(extended{P.y} * P.y + extended{P.z} * P.z));
    const double t1 = held(extended{polar_angle(P.y, P.z)} + cam.angle_x);
    const double z1 = held(m1 * std::sin(t1 * kRad));
    const double y1 = held(m1 * std::cos(t1 * kRad));
    const double m2 = held(std::sqrt(extended{P.x} * P.x + extended{z1} * z1));
    const double t2 = held(extended{polar_angle(z1, P.x)} + cam.angle_y);
    return {held(m2 * std::sin(t2 * kRad) + cam.shift_x), held(extended{y1} + cam.shift_y),
            held(m2 * std::cos(t2 * kRad) + cam.shift_z)};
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
    // An estimate in double: the pick checks it against the polar form wherever its error could matter.
    constexpr double rad = std::numbers::pi / 180;
    const double sa = std::sin(cam.angle_x * rad), ca = std::cos(cam.angle_x * rad);
    const double sb = std::sin(cam.angle_y * rad), cb = std::cos(cam.angle_y * rad);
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

Offset mouse_offset(const Viewport& vp, std::int32_t X, std::int32_t Y)
{
    return {checked::sub(X, vp.vp_w / 2), checked::add(checked::add(checked::neg(Y), vp.vp_y), vp.vp_h / 2)};
}

Viewport device_viewport(const Viewport& vp, double pixel_ratio)
{
    auto device = [pixel_ratio](std::int32_t v) {
        return static_cast<std::int32_t>(std::lround(std::clamp(v * pixel_ratio, -1e9, 1e9)));
    };
    return {device(vp.vp_x), device(vp.vp_y), device(vp.vp_w), device(vp.vp_h)};
}

PixelRect view_in_image(const Viewport& vp, double pixel_ratio, std::int32_t image_h)
{
    const Viewport d = device_viewport(vp, pixel_ratio);
    return {d.vp_x, image_h - d.vp_y - d.vp_h, d.vp_w, d.vp_h};
}

}  // namespace core
