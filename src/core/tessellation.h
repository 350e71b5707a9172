// Tessellation of hemispheres, truncated cones and their caps into the draw stream, recording the
// surface points each facet and cap ring yields. Everything is emitted in the element's local frame
// (origin at p_start, +z towards p_end); the placement only serves the recorded scene positions.
#pragma once

#include "core/draw_sink.h"
#include "core/placement.h"
#include "core/scene.h"

#include <cstdint>
#include <vector>

namespace core {

/// Grid rows and sectors every element is drawn with.
constexpr std::int32_t kGrid = 18;

// The grid points compute in extended precision from angles held as doubles; only their results
// are rounded to double.

/// Dome vertex (i, j) of a sphere of radius r: latitude i/n_i of a right angle, sector angle 2 pi (j + 1/2) / n_j.
TVec3d sphere_point(std::int32_t i, std::int32_t j, std::int32_t n_j, std::int32_t n_i, double r);
/// Side vertex (i, j) of a cone from radius r_base at z = 0 to r_top at z = h: ring radius
/// r_base + ((r_top - r_base) z) / h in this order, z = i h / n_i.
TVec3d cone_point(std::int32_t i, std::int32_t j, std::int32_t n_j, std::int32_t n_i, double r_base, double r_top,
                  double h);
/// Disc vertex (i, j): ring i of n_i from the centre to radius r, at z = 0.
TVec3d disk_point(std::int32_t i, std::int32_t j, std::int32_t n_j, std::int32_t n_i, double r);

/// Every vertex of a grid at once, (i, j) at i (n_j + 1) + j for i to n_i and j to n_j: the points
/// sphere_point, cone_point and disk_point give one by one, exactly.
void sphere_grid(std::int32_t n_i, std::int32_t n_j, double r, std::vector<TVec3d>& points);
void cone_grid(std::int32_t n_i, std::int32_t n_j, double r_base, double r_top, double h, std::vector<TVec3d>& points);
void disk_grid(std::int32_t n_i, std::int32_t n_j, double r, std::vector<TVec3d>& points);

/// A hemisphere of radius r drawn as a dome of height h, its inner polygon and optionally its base cap.
/// A radius of 0 has no surface: nothing is drawn or recorded. Shapes set no colour: they are drawn
/// in the current one.
void draw_hemisphere(DrawSink& gl, std::vector<TSurfacePoint>& points, std::int32_t n_i, std::int32_t n_j,
                     bool cap_base, double r, double h, const Placement& pl);

/// A truncated cone of height h from radius r_base to r_top in n_i rows, with optional caps in n_rings
/// rings. Every face runs clockwise seen from outside but the top cap, unless clockwise_top.
void draw_cone(DrawSink& gl, std::vector<TSurfacePoint>& points, std::int32_t n_i, std::int32_t n_j, bool cap_base,
               double r_base, double r_top, double h, bool cap_top, const Placement& pl, std::int32_t n_rings,
               bool clockwise_top);

/// A flat disc of radius r in the local plane z = z_off, drawn at z = 0 (the caller lifts it), its
/// faces counter-clockwise seen from +z, or clockwise.
void draw_cap(DrawSink& gl, std::vector<TSurfacePoint>& points, std::int32_t n_i, std::int32_t n_j, double r,
              const Placement& pl, double z_off, bool clockwise = false);

}  // namespace core
