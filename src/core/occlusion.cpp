// Why a culled element cannot change the frame: the frame keeps at each pixel the first fragment at
// the nearest depth, so an element none of whose fragments wins a pixel can be left out and every
// pixel (colour, depth and id) stays the same. An inner solid lies strictly inside a closed solid
// that the frame draws, so wherever it covers a pixel centre, that solid's front surface covers it
// too, nearer than the inner one. A fragment of an element lies inside its bounding box, behind
// the box's front faces at the same pixel. Where those faces lie farther than the inner solids at
// every pixel centre they cover, by more than the depth buffer and the single-precision transforms
// can blur, no fragment of the element wins anywhere.
#include "core/occlusion.h"

#include "core/compile.h"
#include "core/placement.h"
#include "core/raster.h"
#include "core/tessellation.h"
#include "core/visibility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace core {

namespace {

constexpr std::int32_t kTile = 8;

// How far inside its solid an inner solid lies: the points are pulled this share of the way to an
// inner point.
constexpr double kShrink = 0.1;

// The tile of window coordinate v, clamped to the n tiles.
std::int32_t tile(double v, std::int32_t n)
{
    return static_cast<std::int32_t>(std::clamp(std::floor(v / kTile), 0.0, n - 1.0));
}

// What inner solid an element has (Shape::inner).
constexpr std::uint8_t kInnerNone = 0, kInnerCone = 1, kInnerDome = 2;

// Cosine and sine of the full grid's sector angle 3k + 1 (the inner solids take every third column),
// and of the dome's latitude rows 1 and 9, each from the same angles the grid computes from.
struct InnerAngles {
    double cos_sector[6], sin_sector[6];
    double cos_row[2], sin_row[2];
};

const InnerAngles& inner_angles()
{
    static const InnerAngles a = [] {
        InnerAngles t{};
        for (int k = 0; k < 6; ++k) {
            const TVec3d p = sphere_point(0, 3 * k + 1, kGrid, kGrid, 1);
            t.cos_sector[k] = p.x, t.sin_sector[k] = p.y;
        }
        for (int r = 0; r < 2; ++r) {
            const TVec3d p = sphere_point(r == 0 ? 1 : kGrid / 2, 0, kGrid, kGrid, 1);
            t.sin_row[r] = p.z;
            t.cos_row[r] = std::hypot(p.x, p.y);
        }
        return t;
    }();
    return a;
}

// The triangles of a closed convex solid's faces, by its points.
struct Faces {
    int count = 0;
    int tri[22][3] = {};
    constexpr void add(int a, int b, int c)
    {
        tri[count][0] = a, tri[count][1] = b, tri[count][2] = c;
        ++count;
    }
};

// An inner solid: two rings of six (points 0 to 5 and 6 to 11) with their sides, the lower ring
// closed, and the upper one closed too (a cone) or joined to a top (point 12, a dome).
constexpr Faces inner_faces(bool dome)
{
    Faces f;
    for (int k = 0; k < 6; ++k) {
        const int n = (k + 1) % 6;
        f.add(k, n, 6 + n);
        f.add(k, 6 + n, 6 + k);
    }
    for (int k = 1; k + 1 < 6; ++k) f.add(0, k, k + 1);
    for (int k = 0; k < (dome ? 6 : 4); ++k) {
        if (dome)
            f.add(6 + k, 6 + (k + 1) % 6, 12);
        else
            f.add(6, 7 + k, 8 + k);
    }
    return f;
}

constexpr Faces kConeFaces = inner_faces(false), kDomeFaces = inner_faces(true);

}  // namespace

// A closed convex solid in view coordinates: its points, a point inside, and its faces.
struct Occlusion::Solid {
    TVec3d pts[13];
    int n = 0;
    TVec3d inner;
    const Faces* faces = nullptr;
    // Whether triangle t faces the eye (at the origin); its outward side is away from the inner point.
    bool faces_eye(int t) const
    {
        const int* v = faces->tri[t];
        const TVec3d& a = pts[v[0]];
        const TVec3d normal = cross(pts[v[1]] - a, pts[v[2]] - a);
        return dot(normal, a - inner) * dot(normal, a) < 0;
    }
};

using raster::convex_hull;
using raster::Linear;
using raster::plane_of;
using raster::scan;
using raster::scan_convex;

Occlusion::Shape Occlusion::shape_of(const TElement& e)
{
    Shape s;
    s.key = element_key(e);
    s.cached = true;
    if (!surface_bound(e, s.centre, s.radius))
        return s;
    s.known = true;
    const AxisRotation rot = axis_rotation(e.p_end - e.p_start);
    s.len = rot.length;
    s.across = e.kind == kind_cone ? std::max(std::fabs(e.r1), std::fabs(e.r2)) : std::fabs(e.r1);
    s.room = s.radius - std::hypot(s.len / 2, s.across);
    s.reach = length(s.centre);
    s.place.t = e.p_start;
    // The placement turns a row vector: scene c = sum over r of local r times m(r, c).
    const Placement pl = make_placement(e.p_start, rot.axis, rot.angle);
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) s.place.l[c][r] = pl.m(r, c);
    }
    s.r1 = e.r1, s.r2 = e.r2;
    const bool cone = e.kind == kind_cone && closed_solid(e);
    const bool dome = e.kind == kind_hemisphere && e.r1 > 0;
    s.inner = cone ? kInnerCone : dome ? kInnerDome : kInnerNone;
    return s;
}

Affine3d Occlusion::affine(const Shape& s) const
{
    // The view's turn after the placement's, and the placement's start in view coordinates.
    return view_.affine() * s.place;
}

void Occlusion::update(const Scene& scene, const FrameView& frame)
{
    view_ = ViewMatrix(frame.cam);
    boxes_.assign(scene.size(), Box{});
    order_.clear();
    // No more than a buffer of 10^5 pixels a side.
    const Viewport device = device_viewport(frame.vp, frame.pixel_ratio);
    w_ = std::clamp(device.vp_w, 0, 100000);
    h_ = std::clamp(device.vp_h, 0, 100000);
    if (!frame.proj.valid || w_ <= 0 || h_ <= 0) {
        w_ = h_ = 0;
        return;
    }
    const double f = frame.proj.focal();
    fx_ = f / frame.proj.aspect * w_ / 2;
    fy_ = f * h_ / 2;
    z_near_ = frame.proj.z_near;
    z_far_ = frame.proj.z_far;
    // The depth buffer keeps 24 bits of 1/n - 1/d: a step there is d^2 / n 2^-24 of distance, at
    // most d (far / n) 2^-24; four steps, then room for the transforms and the buffer's floats.
    slack_ = 1 + 4 * std::ldexp(z_far_ / z_near_, -24) + 2e-5;
    depth_.assign(static_cast<std::size_t>(w_) * h_, 0.0f);
    tiles_w_ = (w_ + kTile - 1) / kTile;
    tiles_h_ = (h_ + kTile - 1) / kTile;
    tile_far_.assign(static_cast<std::size_t>(tiles_w_) * tiles_h_, 0.0f);

    // What the geometry gives is worked out once for as long as the geometry stays.
    shapes_.resize(scene.size());
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const TElement& e = scene[i];
        if (!shapes_[i].cached || !(shapes_[i].key == element_key(e)))
            shapes_[i] = shape_of(e);
    }

    const double near = z_near_ * (1 + 1e-3), far = z_far_ * (1 - 1e-3);
    const double camera_reach = std::fabs(view_.sx) + std::fabs(view_.sy) + std::fabs(view_.sz);
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const Shape& s = shapes_[i];
        Box& box = boxes_[i];
        if (!s.known)
            continue;
        const double d = -view_.apply(s.centre).z;
        if (d + s.radius < z_near_ * (1 - 1e-3) || d - s.radius > z_far_ * (1 + 1e-3)) {
            box.known = box.clipped = true;
            continue;
        }
        if (!(d - s.radius > near))
            continue;

        // The box along the axis, grown by what surface_bound allows for rounding and half a pixel.
        const Affine3d a = affine(s);
        const double grow = s.room + 0.5 * (d + s.radius) / fy_;
        const double side = s.across + grow;
        box.nearest = INFINITY;
        for (int k = 0; k < 8; ++k) {
            box.corner[k] = a({k & 1 ? side : -side, k & 2 ? side : -side, k & 4 ? s.len + grow : -grow});
            box.nearest = std::min(box.nearest, -box.corner[k].z);
        }
        // A corner may stand out of the sphere towards the eye: a box not wholly beyond the near
        // plane does not project as one, and is never left out.
        if (!(box.nearest > z_near_))
            continue;
        box.centre = a({0, 0, s.len / 2});
        box.known = true;

        // The inner solid must lie inside by more than the single-precision placement can move it.
        if (s.inner == kInnerNone || d + s.radius > far ||
            !(kShrink * std::min(s.len / 2, s.across) > 1e-4 * (camera_reach + s.reach)))
            continue;
        order_.emplace_back(box.nearest, i);
    }

    // Nearest first: an element whose box is already hidden by what lies in front adds nothing,
    // its inner solid lying within the box, and stays hidden whatever comes after.
    std::sort(order_.begin(), order_.end());
    for (const auto& [nearest, i] : order_) {
        Box& box = boxes_[i];
        bool outside = false;
        if (behind_tiles(box, outside) || outside || open_in(box, 1) == 0) {
            box.hidden = true;
            continue;
        }
        const Solid s = inner_solid(shapes_[i]);
        fill(s);
        refresh_tiles(s);
    }
}

Occlusion::Solid Occlusion::inner_solid(const Shape& shape) const
{
    // Two rings of six and, for a dome, its top, pulled towards a point inside.
    const InnerAngles& t = inner_angles();
    const double len = shape.len;
    Solid s;
    TVec3d inner;
    if (shape.inner == kInnerCone) {
        for (int k = 0; k < 6; ++k) {
            s.pts[k] = {shape.r1 * t.cos_sector[k], shape.r1 * t.sin_sector[k], 0};
            s.pts[6 + k] = {shape.r2 * t.cos_sector[k], shape.r2 * t.sin_sector[k], len};
        }
        inner = {0, 0, len / 2};
        s.n = 12;
        s.faces = &kConeFaces;
    } else {
        // Rows 1 and 9 of the dome, its height scaled in: above row 1 its inner polygon closes it.
        for (int k = 0; k < 12; ++k) {
            const int r = k / 6;
            const double rho = shape.r1 * t.cos_row[r];
            s.pts[k] = {rho * t.cos_sector[k % 6], rho * t.sin_sector[k % 6], len * t.sin_row[r]};
        }
        s.pts[12] = {0, 0, len};
        inner = {0, 0, (s.pts[0].z + len) / 2};
        s.n = 13;
        s.faces = &kDomeFaces;
    }
    const Affine3d a = affine(shape);
    for (int k = 0; k < s.n; ++k) s.pts[k] = a(inner + (s.pts[k] - inner) * (1 - kShrink));
    s.inner = a(inner);
    return s;
}

Occlusion::Projected Occlusion::project(const TVec3d& v) const
{
    const double q = -1 / v.z;
    return {w_ / 2.0 + fx_ * v.x * q, h_ / 2.0 + fy_ * v.y * q, q};
}

void Occlusion::fill(const Solid& s)
{
    // The nearest surface of a convex solid is made of its faces towards the eye.
    Projected p[13];
    for (int k = 0; k < s.n; ++k) p[k] = project(s.pts[k]);
    for (int t = 0; t < s.faces->count; ++t) {
        if (!s.faces_eye(t))
            continue;
        const int* v = s.faces->tri[t];
        scan(p[v[0]], p[v[1]], p[v[2]], w_, h_, [this](int y, int x0, int x1, double q, double qx) {
            float* row = depth_.data() + static_cast<std::size_t>(y) * w_;
            for (int x = x0; x <= x1; ++x, q += qx) row[x] = std::max(row[x], static_cast<float>(q));
        });
    }
}

void Occlusion::refresh_tiles(const Solid& s)
{
    // Filling only raises depths within the solid's screen rectangle; its tiles take their least again.
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY;
    for (int k = 0; k < s.n; ++k) {
        const Projected p = project(s.pts[k]);
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    if (x1 < 0 || y1 < 0 || x0 > w_ || y0 > h_)
        return;
    for (std::int32_t ty = tile(y0, tiles_h_); ty <= tile(y1, tiles_h_); ++ty) {
        for (std::int32_t tx = tile(x0, tiles_w_); tx <= tile(x1, tiles_w_); ++tx) {
            float least = INFINITY;
            for (std::int32_t y = ty * kTile; y < std::min(h_, (ty + 1) * kTile); ++y) {
                const float* row = depth_.data() + static_cast<std::size_t>(y) * w_;
                for (std::int32_t x = tx * kTile; x < std::min(w_, (tx + 1) * kTile); ++x)
                    least = std::min(least, row[x]);
            }
            tile_far_[static_cast<std::size_t>(ty) * tiles_w_ + tx] = least;
        }
    }
}

std::int64_t Occlusion::open_in(const Box& box, std::int64_t limit) const
{
    // Seen from outside, a convex solid shows within the hull of its corners, and where a ray enters
    // it lies the farthest of the planes of its faces towards the eye: its 1 / distance is the least
    // of theirs. A face left out makes the least only larger, the box nearer: a face counts only
    // when it clearly faces the eye.
    static constexpr int kQuads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    Projected p[8];
    for (int k = 0; k < 8; ++k) p[k] = project(box.corner[k]);
    Linear planes[6];
    int faces = 0;
    for (const auto& q : kQuads) {
        const TVec3d& a = box.corner[q[0]];
        TVec3d normal = cross(box.corner[q[1]] - a, box.corner[q[2]] - a);
        if (dot(normal, a - box.centre) < 0)
            normal = normal * -1.0;
        double area = 0;
        if (dot(normal, a) < -1e-9 * length(normal) * length(a) &&
            plane_of(p[q[0]], p[q[1]], p[q[2]], planes[faces], area))
            ++faces;
    }
    if (faces == 0)
        return limit;
    Projected corners[8], hull[16];
    std::copy(std::begin(p), std::end(p), corners);
    const int n = convex_hull(corners, 8, hull);
    if (n < 3)
        return limit;

    std::int64_t open = 0;
    scan_convex(hull, n, w_, h_, [&](int y, int x0, int x1) {
        if (open >= limit)
            return;
        const double py = y + 0.5;
        Linear row_planes[6];  // q along the row: q0 + qx x
        for (int f = 0; f < faces; ++f) row_planes[f] = {planes[f].q0 + planes[f].qy * py, planes[f].qx, 0};
        const auto q_at = [&](double x) {
            double q = INFINITY;
            for (int f = 0; f < faces; ++f) q = std::min(q, row_planes[f].q0 + row_planes[f].qx * x);
            return q;
        };
        const float* row = depth_.data() + static_cast<std::size_t>(y) * w_;
        const float* tiles = tile_far_.data() + static_cast<std::size_t>(y / kTile) * tiles_w_;
        for (int x = x0; x <= x1 && open < limit;) {
            const int end = std::min(x1, (x / kTile + 1) * kTile - 1);
            // Over a run within one tile the least of the planes is at most the least of each
            // plane's larger end: behind the tile's farthest inner solid there, behind it throughout.
            double most = INFINITY;
            for (int f = 0; f < faces; ++f) {
                const Linear& l = row_planes[f];
                most = std::min(most, std::max(l.q0 + l.qx * (x + 0.5), l.q0 + l.qx * (end + 0.5)));
            }
            if (most * slack_ < tiles[x / kTile]) {
                x = end + 1;
                continue;
            }
            for (; x <= end && open < limit; ++x) {
                if (!(q_at(x + 0.5) * slack_ < row[x]))
                    ++open;
            }
        }
    });
    return std::min(open, limit);
}

bool Occlusion::behind_tiles(const Box& box, bool& outside) const
{
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY, nearest = 0;
    for (const TVec3d& c : box.corner) {
        const Projected p = project(c);
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        nearest = std::max(nearest, p.q);
    }
    outside = x1 < -1 || y1 < -1 || x0 > w_ + 1 || y0 > h_ + 1;
    if (outside)
        return false;
    for (std::int32_t ty = tile(y0, tiles_h_); ty <= tile(y1, tiles_h_); ++ty) {
        for (std::int32_t tx = tile(x0, tiles_w_); tx <= tile(x1, tiles_w_); ++tx) {
            if (!(nearest * slack_ < tile_far_[static_cast<std::size_t>(ty) * tiles_w_ + tx]))
                return false;
        }
    }
    return true;
}

std::int64_t Occlusion::open_pixels(std::size_t i, std::int64_t limit) const
{
    if (w_ == 0)
        return 0;
    const Box& box = boxes_.at(i);
    if (!box.known)
        return limit;
    if (box.clipped || box.hidden)
        return 0;
    bool outside = false;
    if (behind_tiles(box, outside) || outside)
        return 0;
    return open_in(box, limit);
}

std::size_t Occlusion::bytes() const
{
    return shapes_.capacity() * sizeof(Shape) + boxes_.capacity() * sizeof(Box) +
           (depth_.capacity() + tile_far_.capacity()) * sizeof(float) + order_.capacity() * sizeof(order_[0]);
}

}  // namespace core
