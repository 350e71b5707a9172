// The pick done the plain way, as a reference for the tests and the benchmarks: every surface
// point projected in the polar form, then radius after radius, nearest the eye within the first
// radius that holds any point, ties to the point met first. It sees through every surface.
// Points are projected and the mouse offset is taken by the core's own functions.
#pragma once

#include "core/picking.h"
#include "core/projection.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

namespace support {

/// Every surface point of a scene projected once under one camera and view, as the pick projects it;
/// holds the points, so that picks meanwhile find the same ones.
struct ProjectedScene {
    const core::Scene& scene;
    std::vector<core::SurfacePoints> held;
    std::vector<std::vector<core::PickProjection>> points;

    ProjectedScene(const core::Scene& s, const core::Camera& cam, const core::Viewport& vp) : scene(s)
    {
        for (const core::TElement& e : s) {
            auto& out = points.emplace_back();
            for (const core::TSurfacePoint& p : held.emplace_back(core::surface_points(e)))
                out.push_back(core::pick_projection(cam, vp.vp_h, p.pos));
        }
    }
};

/// The plain pick at window position (X, Y).
inline core::PickResult plain_pick(const ProjectedScene& seen, const core::Viewport& vp, std::int32_t X, std::int32_t Y)
{
    const core::Offset m = core::mouse_offset(vp, X, Y);
    for (std::int64_t r : core::kPickRadii) {
        std::size_t best_i = 0, best_k = 0;
        double best_depth = 0;
        bool hit = false;
        for (std::size_t i = 0; i < seen.scene.size(); ++i) {
            for (std::size_t k = 0; k < seen.points[i].size(); ++k) {
                const core::PickProjection& p = seen.points[i][k];
                // Offsets may lie anywhere in 32 bits: their squares are summed in long double.
                const long double dx = p.offset.x - static_cast<long double>(m.x),
                                  dy = p.offset.y - static_cast<long double>(m.y);
                if (p.fits && dx * dx + dy * dy < r * r && (!hit || p.view.z > best_depth))
                    best_i = i, best_k = k, best_depth = p.view.z, hit = true;
            }
        }
        if (hit)
            return {static_cast<std::int32_t>(best_i), &seen.held[best_i][best_k], best_depth, seen.held[best_i]};
    }
    return {};
}

/// The window position (pixels from the top-left) at which the pick sees scene point p.
inline core::WindowPos window_pixel(const core::Camera& cam, const core::Viewport& vp, core::TVec3d p)
{
    return core::window_position(vp, core::pick_projection(cam, vp.vp_h, p).offset);
}

/// A click at random, in window pixels: anywhere in and around the view (30 pixels either side,
/// from the top to 30 past bottom), or within `jitter` pixels of where a surface point of a random
/// element shows; none when that element has no points.
inline std::optional<core::WindowPos> random_click(std::mt19937& rng, bool anywhere, const core::Scene& scene,
                                                   const core::Camera& cam, const core::Viewport& vp,
                                                   std::int64_t bottom, int jitter)
{
    if (anywhere) {
        const std::int64_t X = std::uniform_int_distribution<int>(-30, vp.vp_w + 30)(rng);
        return core::WindowPos{X, std::uniform_int_distribution<int>(0, static_cast<int>(bottom) + 30)(rng)};
    }
    const core::TElement& e = scene[rng() % scene.size()];
    const core::SurfacePoints points = core::surface_points(e);
    if (points.empty())
        return std::nullopt;
    const core::WindowPos w = window_pixel(cam, vp, points[rng() % points.size()].pos);
    const std::int64_t X = std::clamp<std::int64_t>(w.X + int(rng() % (2 * jitter + 1)) - jitter, -5000, 5000);
    return core::WindowPos{X, std::clamp<std::int64_t>(w.Y + int(rng() % (2 * jitter + 1)) - jitter, -5000, 5000)};
}

}  // namespace support
