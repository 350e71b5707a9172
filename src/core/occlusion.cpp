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

}  // namespace

// A closed convex solid in view coordinates: its points, a point inside, and its faces as triangles.
struct Occlusion::Solid {
    TVec3d pts[13];
    int n = 0;
    TVec3d inner;
    int tri[22][3];
    int faces = 0;
    void add(int a, int b, int c)
    {
        tri[faces][0] = a, tri[faces][1] = b, tri[faces][2] = c;
        ++faces;
    }
    // Whether triangle t faces the eye (at the origin); its outward side is away from the inner point.
    bool faces_eye(int t) const
    {
        const TVec3d& a = pts[tri[t][0]];
        const TVec3d normal = cross(pts[tri[t][1]] - a, pts[tri[t][2]] - a);
        return dot(normal, a - inner) * dot(normal, a) < 0;
    }
};

namespace {

// Walks the rows of pixel centres a screen triangle covers, edges included: row(y, x_first,
// x_last, q at x_first, q step per pixel).
template <typename P, typename Row>
void scan(P a, P b, P c, std::int32_t w, std::int32_t h, Row row)
{
    double area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (!(std::fabs(area) > 1e-12))
        return;
    if (area < 0) {
        std::swap(b, c);
        area = -area;
    }
    const double qx = ((b.q - a.q) * (c.y - a.y) - (c.q - a.q) * (b.y - a.y)) / area;
    const double qy = ((c.q - a.q) * (b.x - a.x) - (b.q - a.q) * (c.x - a.x)) / area;
    const int y0 = static_cast<int>(std::max(0.0, std::ceil(std::min({a.y, b.y, c.y}) - 0.5)));
    const int y1 = static_cast<int>(std::min(h - 1.0, std::floor(std::max({a.y, b.y, c.y}) - 0.5)));
    // Inside lies to the left of each edge: x <= or >= the edge's x at the row, as it runs up or down.
    struct Edge {
        double x0, y0, slope;  // x = x0 + (y - y0) slope
        int side;              // +1: a right bound, -1: a left bound, 0: level
        bool open;             // a level edge with the inside above or below it as the row lies
    };
    Edge edges[3];
    const P* ends[3][2] = {{&a, &b}, {&b, &c}, {&c, &a}};
    for (int k = 0; k < 3; ++k) {
        const P& p = *ends[k][0];
        const P& q = *ends[k][1];
        const double dy = q.y - p.y;
        edges[k] = {p.x, p.y, dy != 0 ? (q.x - p.x) / dy : 0, dy > 0 ? 1 : dy < 0 ? -1 : 0, q.x - p.x > 0};
    }
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5;
        double lo = -1e300, hi = 1e300;
        for (const Edge& e : edges) {
            if (e.side > 0)
                hi = std::min(hi, e.x0 + (py - e.y0) * e.slope);
            else if (e.side < 0)
                lo = std::max(lo, e.x0 + (py - e.y0) * e.slope);
            else if ((py - e.y0) * (e.open ? 1 : -1) < 0)
                lo = 1e300;
        }
        const double first = std::max(0.0, std::ceil(lo - 0.5)), last = std::min(w - 1.0, std::floor(hi - 0.5));
        if (first > last)
            continue;
        const int x0 = static_cast<int>(first);
        row(y, x0, static_cast<int>(last), a.q + qx * (x0 + 0.5 - a.x) + qy * (py - a.y), qx);
    }
}

}  // namespace

Occlusion::Occlusion(const Scene& scene, const FrameView& frame) : view_(frame.cam), boxes_(scene.size())
{
    const auto device = [&frame](std::int32_t v) {
        return static_cast<std::int32_t>(std::lround(std::clamp(v * frame.pixel_ratio, 0.0, 1e5)));
    };
    w_ = device(frame.vp.vp_w);
    h_ = device(frame.vp.vp_h);
    if (!frame.proj.valid || w_ <= 0 || h_ <= 0) {
        w_ = h_ = 0;
        return;
    }
    const double f = 1 / std::tan(frame.proj.fovy * (std::numbers::pi / 360));
    fx_ = f / frame.proj.aspect * w_ / 2;
    fy_ = f * h_ / 2;
    z_near_ = frame.proj.z_near;
    z_far_ = frame.proj.z_far;
    // The depth buffer keeps 24 bits of 1/n - 1/d: a step there is d^2 / n 2^-24 of distance, at
    // most d (far / n) 2^-24; four steps, then room for the transforms and the buffer's floats.
    slack_ = 1 + 4 * std::ldexp(z_far_ / z_near_, -24) + 2e-5;
    depth_.assign(static_cast<std::size_t>(w_) * h_, 0.0f);

    const double near = z_near_ * (1 + 1e-3), far = z_far_ * (1 - 1e-3);
    std::vector<std::pair<std::size_t, Solid>> inner_solids;
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const TElement& e = scene[i];
        Box& box = boxes_[i];
        TVec3d centre;
        double radius = 0;
        if (!surface_bound(e, centre, radius))
            continue;
        const double d = -view_.apply(centre).z;
        if (d + radius < z_near_ * (1 - 1e-3) || d - radius > z_far_ * (1 + 1e-3)) {
            box.known = box.clipped = true;
            continue;
        }
        if (!(d - radius > near))
            continue;

        const AxisRotation rot = axis_rotation(e.p_end - e.p_start);
        const double len = rot.length;
        const double across = e.kind == kind_cone ? std::max(std::fabs(e.r1), std::fabs(e.r2)) : std::fabs(e.r1);
        const Placement pl = make_placement(e.p_start, rot.axis, rot.angle);
        auto to_view = [&](const TVec3d& local) { return view_.apply(rotate_point0(local, pl, 1)); };

        // The box along the axis, grown by what surface_bound allows for rounding and half a pixel.
        const double grow = radius - std::hypot(len / 2, across) + 0.5 * (d + radius) / fy_;
        for (int k = 0; k < 8; ++k) {
            const double side = across + grow;
            box.corner[k] = to_view({k & 1 ? side : -side, k & 2 ? side : -side, k & 4 ? len + grow : -grow});
        }
        box.centre = to_view({0, 0, len / 2});
        box.known = true;
        box.nearest = INFINITY;
        for (const TVec3d& c : box.corner) box.nearest = std::min(box.nearest, -c.z);

        // The inner solid: two rings of six and, for a dome, its top, pulled towards a point inside.
        const bool cone = e.kind == kind_cone && e.r1 >= 0 && e.r2 >= 0 && (e.r1 > 0 || e.r2 > 0) &&
                          (e.r1 == 0 || e.cap_base) && (e.r2 == 0 || e.cap_top);
        const bool dome = e.kind == kind_hemisphere && e.r1 > 0;
        // It must lie inside by more than the single-precision placement can move it.
        const double reach = std::fabs(view_.sx) + std::fabs(view_.sy) + std::fabs(view_.sz) + length(centre);
        if (!(cone || dome) || d + radius > far || !(kShrink * std::min(len / 2, across) > 1e-4 * reach))
            continue;
        const InnerAngles& t = inner_angles();
        Solid s;
        TVec3d inner;
        if (cone) {
            for (int k = 0; k < 6; ++k) {
                s.pts[k] = {e.r1 * t.cos_sector[k], e.r1 * t.sin_sector[k], 0};
                s.pts[6 + k] = {e.r2 * t.cos_sector[k], e.r2 * t.sin_sector[k], len};
            }
            inner = {0, 0, len / 2};
            s.n = 12;
        } else {
            // Rows 1 and 9 of the dome, its height scaled in: above row 1 its inner polygon closes it.
            for (int k = 0; k < 12; ++k) {
                const int r = k / 6;
                s.pts[k] = {e.r1 * t.cos_row[r] * t.cos_sector[k % 6], e.r1 * t.cos_row[r] * t.sin_sector[k % 6],
                            len * t.sin_row[r]};
            }
            s.pts[12] = {0, 0, len};
            inner = {0, 0, (s.pts[0].z + len) / 2};
            s.n = 13;
        }
        for (int k = 0; k < s.n; ++k) s.pts[k] = to_view(inner + (s.pts[k] - inner) * (1 - kShrink));
        s.inner = to_view(inner);
        for (int k = 0; k < 6; ++k) {
            const int n = (k + 1) % 6;
            s.add(k, n, 6 + n);
            s.add(k, 6 + n, 6 + k);
        }
        for (int k = 1; k + 1 < 6; ++k) s.add(0, k, k + 1);
        for (int k = 0; k < (cone ? 4 : 6); ++k) {
            if (cone)
                s.add(6, 7 + k, 8 + k);
            else
                s.add(6 + k, 6 + (k + 1) % 6, 12);
        }
        inner_solids.emplace_back(i, s);
    }

    // Nearest first: an element whose box is already hidden by what lies in front adds nothing,
    // its inner solid lying within the box, and stays hidden whatever comes after.
    std::sort(inner_solids.begin(), inner_solids.end(),
              [this](const auto& a, const auto& b) { return boxes_[a.first].nearest < boxes_[b.first].nearest; });
    for (const auto& [i, s] : inner_solids) {
        if (open_in(solid_of(boxes_[i]), 1) == 0)
            boxes_[i].hidden = true;
        else
            fill(s);
    }

    // The farthest inner solid of each tile (0 where a pixel has none).
    tiles_w_ = (w_ + kTile - 1) / kTile;
    tiles_h_ = (h_ + kTile - 1) / kTile;
    tile_far_.assign(static_cast<std::size_t>(tiles_w_) * tiles_h_, INFINITY);
    for (std::int32_t y = 0; y < h_; ++y) {
        for (std::int32_t x = 0; x < w_; ++x) {
            float& tile = tile_far_[static_cast<std::size_t>(y / kTile) * tiles_w_ + x / kTile];
            tile = std::min(tile, depth_[static_cast<std::size_t>(y) * w_ + x]);
        }
    }
}

Occlusion::Projected Occlusion::project(const TVec3d& v) const
{
    const double d = -v.z;
    return {w_ / 2.0 + fx_ * v.x / d, h_ / 2.0 + fy_ * v.y / d, 1 / d};
}

void Occlusion::fill(const Solid& s)
{
    // The nearest surface of a convex solid is made of its faces towards the eye.
    Projected p[13];
    for (int k = 0; k < s.n; ++k) p[k] = project(s.pts[k]);
    for (int t = 0; t < s.faces; ++t) {
        if (!s.faces_eye(t))
            continue;
        scan(p[s.tri[t][0]], p[s.tri[t][1]], p[s.tri[t][2]], w_, h_,
             [this](int y, int x0, int x1, double q, double qx) {
                 float* row = depth_.data() + static_cast<std::size_t>(y) * w_;
                 for (int x = x0; x <= x1; ++x, q += qx) row[x] = std::max(row[x], static_cast<float>(q));
             });
    }
}

std::int64_t Occlusion::open_in(const Solid& s, std::int64_t limit) const
{
    Projected p[13];
    for (int k = 0; k < s.n; ++k) p[k] = project(s.pts[k]);
    std::int64_t open = 0;
    for (int t = 0; t < s.faces && open < limit; ++t) {
        if (!s.faces_eye(t))
            continue;
        scan(p[s.tri[t][0]], p[s.tri[t][1]], p[s.tri[t][2]], w_, h_, [&](int y, int x0, int x1, double q, double qx) {
            const float* row = depth_.data() + static_cast<std::size_t>(y) * w_;
            for (int x = x0; x <= x1 && open < limit; ++x, q += qx) {
                if (!(q * slack_ < row[x]))
                    ++open;
            }
        });
    }
    return std::min(open, limit);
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
    double x0 = INFINITY, x1 = -INFINITY, y0 = INFINITY, y1 = -INFINITY, nearest = 0;
    for (const TVec3d& c : box.corner) {
        const Projected p = project(c);
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
        nearest = std::max(nearest, p.q);
    }
    if (x1 < -1 || y1 < -1 || x0 > w_ + 1 || y0 > h_ + 1)
        return 0;  // outside the view

    // Behind the farthest inner solid of every tile it touches: hidden without a look at the pixels.
    const auto tile = [](double v, std::int32_t n) {
        return static_cast<std::int32_t>(std::clamp(std::floor(v / kTile), 0.0, n - 1.0));
    };
    bool hidden = true;
    for (std::int32_t ty = tile(y0, tiles_h_); hidden && ty <= tile(y1, tiles_h_); ++ty) {
        for (std::int32_t tx = tile(x0, tiles_w_); hidden && tx <= tile(x1, tiles_w_); ++tx)
            hidden = nearest * slack_ < tile_far_[static_cast<std::size_t>(ty) * tiles_w_ + tx];
    }
    if (hidden)
        return 0;

    return open_in(solid_of(box), limit);
}

Occlusion::Solid Occlusion::solid_of(const Box& box)
{
    Solid s;
    s.n = 8;
    std::copy(std::begin(box.corner), std::end(box.corner), s.pts);
    s.inner = box.centre;
    static constexpr int kQuads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& q : kQuads) {
        s.add(q[0], q[1], q[2]);
        s.add(q[0], q[2], q[3]);
    }
    return s;
}

}  // namespace core
