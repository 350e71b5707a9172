// The pick done the plain way, as a reference for the tests and the benchmarks: every surface
// point projected in the polar form, then radius after radius, nearest the eye within the first
// radius that holds any point, ties to the point met first. It sees through every surface.
#pragma once

#include "picking.h"
#include "projection.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace support {

/// Every surface point of a scene projected once under one camera and view: its view depth and
/// its pixel offset, which is absent when it has no 32-bit value.
struct ProjectedScene {
    struct Point {
        double depth = 0;
        bool fits = false;
        std::int64_t sx = 0, sy = 0;
    };
    const core::Scene& scene;
    std::vector<std::vector<Point>> points;

    ProjectedScene(const core::Scene& s, const core::Camera& cam, const core::Viewport& vp) : scene(s)
    {
        const double factor = core::pick_factor(vp.vp_h);
        for (const auto& e : s.elements) {
            auto& out = points.emplace_back();
            for (const core::TSurfacePoint& p : e->points) {
                const core::TVec3d V = core::rotate_point(cam, p.pos);
                const long double sx = std::nearbyint(static_cast<long double>(V.x) * factor / std::fabs(V.z));
                const long double sy = std::nearbyint(static_cast<long double>(V.y) * factor / std::fabs(V.z));
                const bool fits = std::fabs(sx) <= 2147483647.0L && std::fabs(sy) <= 2147483647.0L;  // NaN fails
                out.push_back({V.z, fits, fits ? std::int64_t(sx) : 0, fits ? std::int64_t(sy) : 0});
            }
        }
    }
};

/// The plain pick at window position (X, Y).
inline core::PickResult plain_pick(const ProjectedScene& seen, const core::Viewport& vp, std::int32_t X, std::int32_t Y)
{
    const std::int64_t mx = std::int64_t{X} - vp.vp_w / 2, my = -std::int64_t{Y} + vp.vp_y + vp.vp_h / 2;
    for (std::int64_t r : core::kPickRadii) {
        core::PickResult best;
        for (std::size_t i = 0; i < seen.scene.size(); ++i) {
            for (std::size_t k = 0; k < seen.points[i].size(); ++k) {
                const ProjectedScene::Point& p = seen.points[i][k];
                const long double dx = p.sx - mx, dy = p.sy - my;
                if (p.fits && dx * dx + dy * dy < r * r && (best.found < 0 || p.depth > best.depth))
                    best = {static_cast<std::int32_t>(i), &seen.scene.elements[i]->points[k], p.depth};
            }
        }
        if (best.found >= 0)
            return best;
    }
    return {};
}

}  // namespace support
