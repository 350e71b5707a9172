// Test and benchmark support: a sink that draws nothing, and scenes grown the way a user grows
// them, by attaching elements at surface points of the default scene and of what was added.
#pragma once

#include "core/camera.h"
#include "core/compile.h"
#include "core/draw_sink.h"
#include "core/editing.h"
#include "core/picking.h"
#include "core/scene.h"
#include "core/surface_points.h"

#include <cmath>
#include <random>

namespace support {

/// The view the main window opens with: the surface's 446 x 315 between the panels, 30 up from its bottom.
inline constexpr core::Viewport kFirstView{0, 30, 446, 315};

/// Accepts the draw stream and drops it; hands out list names from 2 upwards.
class NullSink final : public core::DiscardingSink {
public:
    unsigned gen_list() override { return next_++; }

private:
    unsigned next_ = 2;
};

/// The picture build_scene compiles, straight into list 1 with no element lists (all bounds
/// refilled): the reference the tests hold build_scene to and the benchmarks measure it against.
inline void build_scene_flat(core::DrawSink& gl, core::Scene& scene)
{
    gl.new_list(core::kSceneList);
    core::draw_axes(gl, scene.bounds);
    for (std::size_t i = 0; i < scene.size(); ++i) {
        core::element_state(gl, i, scene[i]);
        core::draw_element(gl, scene[i]);
    }
    gl.end_list();
}

/// A solid with both caps, not selected, in a dark violet unless told otherwise.
inline std::unique_ptr<core::TElement> element(core::ElementKind kind, core::TVec3d start, core::TVec3d end, double r1,
                                               double r2,
                                               core::Colour c = {core::Real48::from(0.2L), core::Real48::from(0.1L),
                                                                 core::Real48::from(0.4L)})
{
    return std::make_unique<core::TElement>(
        core::ElementModel{{start, end, r1, r2, kind, true, true}, c.red, c.green, c.blue});
}

/// A random element request: a cone or a hemisphere of modest size in a random colour.
inline core::AddRequest random_request(std::mt19937& rng)
{
    auto in = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    core::AddRequest r;
    r.kind = in(0, 2) == 0 ? core::kind_hemisphere : core::kind_cone;
    r.r1 = in(2, 10);
    r.r2 = in(0, 10);
    r.h = in(3, 15);
    r.red = in(0, 100), r.green = in(0, 100), r.blue = in(0, 100);
    return r;
}

/// The default scene grown to n elements by attaching random elements at random surface points.
/// Every element is bounded as a compilation bounds it; no list is compiled. Returns the camera distance.
inline float grown_scene(core::Scene& scene, std::size_t n, std::uint32_t seed)
{
    NullSink sink;
    const float shift_z = core::create_list(scene);
    build_scene_flat(sink, scene);
    std::mt19937 rng(seed);
    while (scene.size() < n) {
        const core::TElement& host = scene[std::uniform_int_distribution<std::size_t>(0, scene.size() - 1)(rng)];
        const core::SurfacePoints points = core::surface_points(host);
        if (points.empty())
            continue;
        const auto& at = points[std::uniform_int_distribution<std::size_t>(0, points.size() - 1)(rng)];
        core::TElement& e = scene.add(core::make_attached(at, random_request(rng)));
        core::draw_element(sink, e);
    }
    return shift_z;
}

/// A camera anywhere around a scene viewed from about distance (negative): any turn, some pan, from
/// beyond the scene to inside it and behind its points; now and then in whole degrees, as the step
/// commands leave them.
inline core::Camera random_camera(std::mt19937& rng, float distance)
{
    std::uniform_real_distribution<float> angle(-360, 360), pan(-60, 60), depth(1.3f * distance, 0.1f * -distance);
    core::Camera c{angle(rng), angle(rng), pan(rng), pan(rng), depth(rng)};
    if (rng() % 4 == 0)
        c.angle_x = std::round(c.angle_x), c.angle_y = std::round(c.angle_y);
    return c;
}

}  // namespace support
