#include "core/tessellation.h"

#include <cmath>
#include <numbers>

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

void vertex(DrawSink& gl, const TVec3d& p)
{
    gl.vertex(p.x, p.y, p.z);
}

void normal(DrawSink& gl, const TVec3d& n)
{
    gl.normal(static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z));
}

// One quad per grid cell, each with the normal of its own facet; the point callable gives vertex (i, j).
template <typename GridPoint>
void draw_grid(DrawSink& gl, std::vector<TSurfacePoint>& points, std::int32_t n_i, std::int32_t n_j,
               const Placement& pl, double s, GridPoint P)
{
    for (std::int32_t i = 0; i < n_i; ++i) {
        for (std::int32_t j = 0; j < n_j; ++j) {
            const TVec3d p00 = P(i, j), p10 = P(i + 1, j), p11 = P(i + 1, j + 1), p01 = P(i, j + 1);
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
    const double phi = static_cast<double>((static_cast<extended>(i) / n_i) * (kPi / 2));
    const extended theta = sector_angle(j, n_j);
    const extended r_cos_phi = extended{r} * std::cos(extended{phi});
    return {static_cast<double>(r_cos_phi * std::cos(theta)), static_cast<double>(r_cos_phi * std::sin(theta)),
            static_cast<double>(extended{r} * std::sin(extended{phi}))};
}

TVec3d cone_point(std::int32_t i, std::int32_t j, std::int32_t n_j, std::int32_t n_i, double r_base, double r_top,
                  double h)
{
    const extended z = static_cast<extended>(i) * h / n_i;
    // The ring radius in this order: r_base + ((r_top - r_base) z) / h. A flat cone has no slope to
    // divide by; its rings then step evenly from r_base to r_top.
    const extended rho = h != 0 ? r_base + (extended{r_top} - r_base) * z / h
                                : r_base + (extended{r_top} - r_base) * (static_cast<extended>(i) / n_i);
    const extended theta = sector_angle(j, n_j);
    return {static_cast<double>(rho * std::cos(theta)), static_cast<double>(rho * std::sin(theta)),
            static_cast<double>(z)};
}

TVec3d disk_point(std::int32_t i, std::int32_t j, std::int32_t n_j, std::int32_t n_i, double r)
{
    const extended rho = static_cast<extended>(i) * r / n_i;
    const extended theta = sector_angle(j, n_j);
    return {static_cast<double>(rho * std::cos(theta)), static_cast<double>(rho * std::sin(theta)), 0};
}

void draw_hemisphere(DrawSink& gl, std::vector<TSurfacePoint>& points, std::int32_t n_i, std::int32_t n_j,
                     bool cap_base, double r, double h, const Placement& pl)
{
    if (r == 0)
        return;
    const double s = h / r;
    auto P = [&](std::int32_t i, std::int32_t j) { return sphere_point(i, j, n_j, n_i, r); };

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
               double r_base, double r_top, double h, bool cap_top, const Placement& pl, std::int32_t n_rings)
{
    draw_grid(gl, points, n_i, n_j, pl, 1.0,
              [&](std::int32_t i, std::int32_t j) { return cone_point(i, j, n_j, n_i, r_base, r_top, h); });
    if (cap_base)
        draw_cap(gl, points, n_rings, n_j, r_base, pl, 0);
    if (cap_top) {
        gl.translate(0, 0, static_cast<float>(h));
        draw_cap(gl, points, n_rings, n_j, r_top, pl, h);
        gl.translate(0, 0, -static_cast<float>(h));
    }
}

void draw_cap(DrawSink& gl, std::vector<TSurfacePoint>& points, std::int32_t n_i, std::int32_t n_j, double r,
              const Placement& pl, double z_off)
{
    const TVec3d c = rotate_point0({0, 0, z_off}, pl, 1);
    const TVec3d u = normalised(rotate_norm0({0, 0, z_off > 0 ? 1.0 : -1.0}, pl, 1));
    points.push_back({c, u, c});

    auto D = [&](std::int32_t i, std::int32_t j) { return disk_point(i, j, n_j, n_i, r); };
    for (std::int32_t i = 0; i < n_i; ++i) {
        for (std::int32_t j = 0; j < n_j; ++j) {
            const TVec3d d = D(i, j);
            gl.begin(Primitive::Quads);
            gl.normal(0, 0, 1);
            vertex(gl, d);
            if (i > 0)
                points.push_back({rotate_point0({d.x, d.y, d.z + z_off}, pl, 1), u, c});
            vertex(gl, D(i + 1, j));
            vertex(gl, D(i + 1, j + 1));
            vertex(gl, D(i, j + 1));
            gl.end();
        }
    }
}

}  // namespace core
