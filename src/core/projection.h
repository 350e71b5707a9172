// The view transform of scene points (polar form, one plane at a time), where a frame is drawn, and
// pixel offsets from the view centre. Offsets are pixels, x to the right, y upwards.
#pragma once

#include "core/camera.h"
#include "core/scene.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace core {

/// The focal factor that turns view coordinates over depth into pixels per unit of view height:
/// the design's constant, kept although it is not Projection::focal() / 2, for the pick and readouts it gives.
constexpr long double kFocal = 1.85682L;

/// The perspective a resize sets: 30 degrees of view, near plane 1, far plane 10 |shift_z| at that moment.
/// Distances are scene units, the angle degrees.
struct Projection {
    bool valid = false;  ///< an empty view has none
    double fovy = 30, aspect = 1, z_near = 1, z_far = 10;
    /// The tangent of half the vertical view angle.
    double tan_half() const { return std::tan(fovy * (std::numbers::pi / 360)); }
    /// 1 / tan_half(): a view height over depth in half-heights of the view.
    double focal() const { return 1 / tan_half(); }
    friend bool operator==(const Projection&, const Projection&) = default;
};

/// The viewport in device pixels: the logical one scaled by the device pixel ratio, rounded.
Viewport device_viewport(const Viewport& vp, double pixel_ratio);

/// A rectangle of an image in device pixels, rows from the top.
struct PixelRect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

/// Where the view lies in a framebuffer image image_h device pixels high: the viewport at the
/// pixel ratio, its rows turned to count from the top. What a picture of the view holds.
PixelRect view_in_image(const Viewport& vp, double pixel_ratio, std::int32_t image_h);

/// The projection a resize computes for this viewport and distance; invalid for an empty view.
Projection make_projection(const Viewport& vp, float shift_z);

/// Where and how a frame is drawn: everything its picture depends on besides the scene. The sight
/// casts its rays through it, the redraw planner compares it, the renderer draws with it.
/// Sizes are the window's logical pixels; mouse rows count from the surface's top.
struct FrameView {
    Viewport vp;
    Projection proj;
    Camera cam;
    std::int32_t surface_w = 0, surface_h = 0;  ///< the surface the viewport lies on
    double pixel_ratio = 1;                     ///< device pixels per logical pixel
    friend bool operator==(const FrameView&, const FrameView&) = default;
};

/// The view transform as a matrix, in double precision: the turn rotate_point computes in polar
/// form, to within a few units in the last place, then the shift.
struct ViewMatrix {
    double xx, xy, xz, yy, yz, zx, zy, zz;  ///< Vx = xx x + xy y + xz z, Vy = yy y + yz z, Vz = zx x + zy y + zz z
    double sx, sy, sz;                      ///< the camera's shift

    explicit ViewMatrix(const Camera& cam);
    /// Scene point to view coordinates.
    TVec3d apply(TVec3d p) const
    {
        return {xx * p.x + xy * p.y + xz * p.z + sx, yy * p.y + yz * p.z + sy, zx * p.x + zy * p.y + zz * p.z + sz};
    }
    /// View direction to scene direction (the inverse turn; no shift).
    TVec3d turn_back(TVec3d d) const
    {
        return {xx * d.x + zx * d.z, xy * d.x + yy * d.y + zy * d.z, xz * d.x + yz * d.y + zz * d.z};
    }
    /// The eye in scene coordinates.
    TVec3d eye() const { return turn_back({-sx, -sy, -sz}); }
    /// The same map as an affine one, to compose with others (it applies as apply does, but for
    /// the sign of a zero).
    Affine3d affine() const { return {{{xx, xy, xz}, {0, yy, yz}, {zx, zy, zz}}, {sx, sy, sz}}; }
};

/// P in view coordinates under cam: turned about X by angle_x, about Y by angle_y, then shifted.
/// The eye is at the origin looking along -z. Each step of the polar form runs in extended precision
/// and is held as a double.
TVec3d rotate_point(const Camera& cam, TVec3d P);

struct Offset {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const Offset&, const Offset&) = default;
};

/// The pick's pixel factor |vp_h * kFocal|.
double pick_factor(std::int32_t vp_h);

/// Where the pick sees a scene point: its view coordinates and its pixel offset, rounded as the pick
/// rounds it (round(x factor / |z|), halves to even); fits is false when the offset has no 32-bit
/// value (at depth 0, or far off).
struct PickProjection {
    TVec3d view;
    Offset offset;
    bool fits = false;
};
PickProjection pick_projection(const Camera& cam, std::int32_t vp_h, TVec3d p);

/// One coordinate of a view point as the pick rounds it; false when it has no 32-bit value.
bool pick_coordinate(double c, double factor, double z, std::int32_t& out);

/// The window position (pixels from the top-left) whose mouse offset is o: mouse_offset undone.
struct WindowPos {
    std::int64_t X = 0, Y = 0;
};
WindowPos window_position(const Viewport& vp, Offset o);

/// Mouse offset from the view centre (column vp_w div 2, row vp_y + vp_h div 2), overflow-checked.
Offset mouse_offset(const Viewport& vp, std::int32_t X, std::int32_t Y);

}  // namespace core
