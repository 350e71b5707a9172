// The occlusion's rasteriser: the rows of pixel centres a convex polygon or a screen triangle
// covers, the depth plane across a triangle, and the convex hull of a few screen points. Pixel
// (x, y) has its centre at (x + 0.5, y + 0.5); a centre on an edge is covered. Points are any type
// with x and y (and q, a depth, for a triangle), window coordinates, y up. Standard C++ only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace core::raster {

/// Walks the rows of pixel centres a convex polygon covers, edges included: row(y, x_first, x_last).
/// Its n corners (at most 8) run counter-clockwise, y up.
template <typename P, typename Row>
void scan_convex(const P* v, int n, std::int32_t w, std::int32_t h, Row row)
{
    double bottom = INFINITY, top = -INFINITY;
    for (int k = 0; k < n; ++k) bottom = std::min(bottom, v[k].y), top = std::max(top, v[k].y);
    const int y0 = static_cast<int>(std::max(0.0, std::ceil(bottom - 0.5)));
    const int y1 = static_cast<int>(std::min(h - 1.0, std::floor(top - 0.5)));
    // Inside lies to the left of each edge: x <= or >= the edge's x at the row, as it runs up or down.
    struct Edge {
        double x0, y0, slope;  // x = x0 + (y - y0) slope
        int side;              // +1: a right bound, -1: a left bound, 0: level
        bool open;             // a level edge with the inside above or below it as the row lies
    };
    Edge edges[8];
    for (int k = 0; k < n; ++k) {
        const P& p = v[k];
        const P& q = v[(k + 1) % n];
        const double dy = q.y - p.y;
        edges[k] = {p.x, p.y, dy != 0 ? (q.x - p.x) / dy : 0, dy > 0 ? 1 : dy < 0 ? -1 : 0, q.x - p.x > 0};
    }
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5;
        double lo = -1e300, hi = 1e300;
        for (int k = 0; k < n; ++k) {
            const Edge& e = edges[k];
            if (e.side > 0)
                hi = std::min(hi, e.x0 + (py - e.y0) * e.slope);
            else if (e.side < 0)
                lo = std::max(lo, e.x0 + (py - e.y0) * e.slope);
            else if ((py - e.y0) * (e.open ? 1 : -1) < 0)
                lo = 1e300;
        }
        const double first = std::max(0.0, std::ceil(lo - 0.5)), last = std::min(w - 1.0, std::floor(hi - 0.5));
        if (first <= last)
            row(y, static_cast<int>(first), static_cast<int>(last));
    }
}

/// A function linear across the screen, q = q0 + qx x + qy y: the depth of a plane.
struct Linear {
    double q0, qx, qy;
    double at(double x, double y) const { return q0 + qx * x + qy * y; }
};

/// The plane through three screen points with depths, twice the signed area of their triangle in
/// area; false for a triangle of no area.
template <typename P>
bool plane_of(const P& a, const P& b, const P& c, Linear& plane, double& area)
{
    area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (!(std::fabs(area) > 1e-12))
        return false;
    plane.qx = ((b.q - a.q) * (c.y - a.y) - (c.q - a.q) * (b.y - a.y)) / area;
    plane.qy = ((c.q - a.q) * (b.x - a.x) - (b.q - a.q) * (c.x - a.x)) / area;
    plane.q0 = a.q - plane.qx * a.x - plane.qy * a.y;
    return true;
}

/// Walks the rows of pixel centres a screen triangle covers, edges included: row(y, x_first,
/// x_last, q at x_first, q step per pixel).
template <typename P, typename Row>
void scan(P a, P b, P c, std::int32_t w, std::int32_t h, Row row)
{
    Linear plane{};
    double area = 0;
    if (!plane_of(a, b, c, plane, area))
        return;
    if (area < 0)
        std::swap(b, c);
    const P v[3] = {a, b, c};
    scan_convex(v, 3, w, h, [&](int y, int x0, int x1) {
        row(y, x0, x1, a.q + plane.qx * (x0 + 0.5 - a.x) + plane.qy * (y + 0.5 - a.y), plane.qx);
    });
}

/// The convex hull of n screen points (at most 8), counter-clockwise, y up; returns its corners.
template <typename P>
int convex_hull(P* p, int n, P* hull)
{
    std::sort(p, p + n, [](const P& a, const P& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    const auto turn = [](const P& o, const P& a, const P& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    int k = 0;
    for (int i = 0; i < n; ++i) {  // the lower chain
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    for (int i = n - 2, lower = k + 1; i >= 0; --i) {  // the upper chain
        while (k >= lower && turn(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    return k - 1;
}

}  // namespace core::raster
