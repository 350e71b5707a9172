#include "core/tessellation.h"

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

namespace core {

namespace {

// The grid points compute in extended precision and hold only their angles and results as doubles.
using extended = long double;

constexpr extended kPi = std::numbers::pi_v<extended>;

// Sector angle of column j, 2 pi (j + 1/2) / n_j, held as a double.
double sector_angle(std::int32_t j, std::int32_t n_j)
{
    return static_cast<double>(2 * kPi * (j + 0.5L) / n_j);
}

// The cosine and sine of sector angle j, which every ring of a grid shares.
struct Turn {
    extended cos, sin;
};

Turn sector_turn_of(std::int32_t j, std::int32_t n_j)
{
    const extended theta = sector_angle(j, n_j);
    return {std::cos(theta), std::sin(theta)};
}

// The turns of columns 0 to n_j of a grid of n_j sectors, worked out once per size and thread (every
// element's grids share them; the extended sine and cosine were a good part of a compilation).
const std::vector<Turn>& sector_turns(std::int32_t n_j)
{
    thread_local std::map<std::int32_t, std::vector<Turn>> sizes;
    std::vector<Turn>& turns = sizes[n_j];
    if (turns.empty())
        for (std::int32_t j = 0; j <= n_j; ++j) turns.push_back(sector_turn_of(j, n_j));
    return turns;
}

// One sector's turn, from the shared ones where it is one of them.
Turn sector_turn(std::int32_t j, std::int32_t n_j)
{
    if (j < 0 || j > n_j)
        return sector_turn_of(j, n_j);
    return sector_turns(n_j)[static_cast<std::size_t>(j)];
}

// Ring i of a grid: its radius and height, each grid point being (rho cos, rho sin, z) of its sector.
struct Ring {
    extended rho, z;
};

Turn latitude_of(std::int32_t i, std::int32_t n_i)
{
    const double phi = static_cast<double>((static_cast<extended>(i) / n_i) * (kPi / 2));
    return {std::cos(extended{phi}), std::sin(extended{phi})};
}

// A dome's latitudes, shared like the sectors.
Turn latitude(std::int32_t i, std::int32_t n_i)
{
    if (i < 0 || i > n_i)
        return latitude_of(i, n_i);
    thread_local std::map<std::int32_t, std::vector<Turn>> known;
    auto [at, fresh] = known.try_emplace(n_i);
    if (fresh)
        for (std::int32_t k = 0; k <= n_i; ++k) at->second.push_back(latitude_of(k, n_i));
    return at->second[static_cast<std::size_t>(i)];
}

Ring sphere_ring(std::int32_t i, std::int32_t n_i, double r)
{
    const Turn phi = latitude(i, n_i);
    return {extended{r} * phi.cos, extended{r} * phi.sin};
}

Ring cone_ring(std::int32_t i, std::int32_t n_i, double r_base, double r_top, double h)
{
    const extended z = static_cast<extended>(i) * h / n_i;
    // The ring radius in this order: r_base + ((r_top - r_base) z) / h. A flat cone has no slope to
    // divide by; its rings then step evenly from r_base to r_top.
    const extended rho = h != 0 ? r_base + (extended{r_top} - r_base) * z / h
                                : r_base + (extended{r_top} - r_base) * (static_cast<extended>(i) / n_i);
    return {rho, z};
}

Ring disk_ring(std::int32_t i, std::int32_t n_i, double r)
{
    return {static_cast<extended>(i) * r / n_i, 0};
}

TVec3d grid_point(const Ring& ring, const Turn& turn)
{
    return {static_cast<double>(ring.rho * turn.cos), static_cast<double>(ring.rho * turn.sin),
            static_cast<double>(ring.z)};
}

// Every vertex of an n_i x n_j grid, (i, j) at i (n_j + 1) + j, each computed once: a vertex is
// shared by four quads.
template <typename RingAt>
void fill_grid(std::int32_t n_i, std::int32_t n_j, RingAt ring_at, std::vector<TVec3d>& points)
{
    const std::vector<Turn>& turns = sector_turns(n_j);
    points.clear();
    points.reserve(static_cast<std::size_t>(n_i + 1) * turns.size());
    for (std::int32_t i = 0; i <= n_i; ++i) {
        const Ring ring = ring_at(i);
        for (const Turn& turn : turns) points.push_back(grid_point(ring, turn));
    }
}

class GridPoints {
public:
    template <typename RingAt>
    GridPoints(std::int32_t n_i, std::int32_t n_j, RingAt ring_at) : columns_(n_j + 1)
    {
        fill_grid(n_i, n_j, ring_at, points_);
    }
    const TVec3d& operator()(std::int32_t i, std::int32_t j) const
    {
        return points_[static_cast<std::size_t>(i) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(j)];
    }

private:
    std::int32_t columns_;
    std::vector<TVec3d> points_;
};

void vertex(DrawSink& gl, const TVec3d& p)
{
    gl.vertex(p.x, p.y, p.z);
}

void normal(DrawSink& gl, const TVec3d& n)
{
    gl.normal(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
}

// One quad per grid cell, each with the normal of its own facet.
void draw_grid(DrawSink& gl, std::vector<TSurfacePoint>& points, std::int32_t n_i, std::int32_t n_j,
               const Placement& pl, double s, const GridPoints& P)
{
    for (std::int32_t i = 0; i < n_i; ++i) {
        for (std::int32_t j = 0; j < n_j; ++j) {
            const TVec3d &p00 = P(i, j), &p10 = P(i + 1, j), &p11 = P(i + 1, j + 1), &p01 = P(i, j + 1);
            gl.begin(Primitive::Quads);
            normal(gl, facet_normal(p10, p00, p11, p01, pl, s, points));
            vertex(gl, p00);
            vertex(gl, p10);
            vertex(gl, p11);
            vertex(gl, p01);
            gl.end();
        }
    }
}

}  // namespace

TVec3d sphere_point(std::int32_t i, std::int32_t j, std::int32_t n_j, std::int32_t n_i, double r)
{
    return grid_point(sphere_ring(i, n_i, r), sector_turn(j, n_j));
}

TVec3d cone_point(std::int32_t i, std::int32_t j, std::int32_t n_j, std::int32_t n_i, double r_base, double r_top,
                  double h)
{
    return grid_point(cone_ring(i, n_i, r_base, r_top, h), sector_turn(j, n_j));
}

TVec3d disk_point(std::int32_t i, std::int32_t j, std::int32_t n_j, std::int32_t n_i, double r)
{
    return grid_point(disk_ring(i, n_i, r), sector_turn(j, n_j));
}

void sphere_grid(std::int32_t n_i, std::int32_t n_j, double r, std::vector<TVec3d>& points)
{
    fill_grid(
        n_i, n_j, [&](std::int32_t i) { return sphere_ring(i, n_i, r); }, points);
}

void cone_grid(std::int32_t n_i, std::int32_t n_j, double r_base, double r_top, double h, std::vector<TVec3d>& points)
{
    fill_grid(
        n_i, n_j, [&](std::int32_t i) { return cone_ring(i, n_i, r_base, r_top, h); }, points);
}

void disk_grid(std::int32_t n_i, std::int32_t n_j, double r, std::vector<TVec3d>& points)
{
    fill_grid(
        n_i, n_j, [&](std::int32_t i) { return disk_ring(i, n_i, r); }, points);
}

void draw_hemisphere(DrawSink& gl, std::vector<TSurfacePoint>& points, std::int32_t n_i, std::int32_t n_j,
                     bool cap_base, double r, double h, const Placement& pl)
{
    if (r == 0)
        return;
    const double s = h / r;
    const GridPoints P(n_i, n_j, [&](std::int32_t i) { return sphere_ring(i, n_i, r); });

    gl.scale(1, 1, s);

    // The inner polygon closes the dome at latitude row 1, cap flag or not.
    normal(gl, facet_normal(P(1, 0), P(1, 1), P(1, 2), P(1, 3), pl, s, points));
    gl.begin(Primitive::Polygon);
    for (std::int32_t j = 0; j <= n_j; ++j) vertex(gl, P(1, j));
    gl.end();

    draw_grid(gl, points, n_i, n_j, pl, s, P);
    gl.scale(1, 1, r / h);

    if (cap_base)
        draw_cap(gl, points, n_i, n_j, r, pl, 0);
}

void draw_cone(DrawSink& gl, std::vector<TSurfacePoint>& points, std::int32_t n_i, std::int32_t n_j, bool cap_base,
               double r_base, double r_top, double h, bool cap_top, const Placement& pl, std::int32_t n_rings,
               bool clockwise_top)
{
    draw_grid(gl, points, n_i, n_j, pl, 1.0,
              GridPoints(n_i, n_j, [&](std::int32_t i) { return cone_ring(i, n_i, r_base, r_top, h); }));
    if (cap_base)
        draw_cap(gl, points, n_rings, n_j, r_base, pl, 0);
    if (cap_top) {
        gl.translate(0, 0, static_cast<float>(h));
        draw_cap(gl, points, n_rings, n_j, r_top, pl, h, clockwise_top);
        gl.translate(0, 0, -static_cast<float>(h));
    }
}

void draw_cap(DrawSink& gl, std::vector<TSurfacePoint>& points, std::int32_t n_i, std::int32_t n_j, double r,
              const Placement& pl, double z_off, bool clockwise)
{
    const TVec3d c = rotate_point0({0, 0, z_off}, pl, 1);
    const TVec3d u = normalised(rotate_norm0({0, 0, z_off > 0 ? 1.0 : -1.0}, pl, 1));
    points.push_back({c, u, c});

    const GridPoints D(n_i, n_j, [&](std::int32_t i) { return disk_ring(i, n_i, r); });
    for (std::int32_t i = 0; i < n_i; ++i) {
        for (std::int32_t j = 0; j < n_j; ++j) {
            const TVec3d& d = D(i, j);
            if (i > 0)
                points.push_back({rotate_point0({d.x, d.y, d.z + z_off}, pl, 1), u, c});
            // Counter-clockwise seen from +z, or the other way round.
            const TVec3d corners[4] = {d, D(i + 1, j), D(i + 1, j + 1), D(i, j + 1)};
            gl.begin(Primitive::Quads);
            gl.normal(0, 0, 1);
            for (int k = 0; k < 4; ++k) vertex(gl, corners[clockwise ? 3 - k : k]);
            gl.end();
        }
    }
}

}  // namespace core
