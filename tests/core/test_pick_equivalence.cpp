// The pick takes shortcuts (a bounding sphere per element, the view transform as a matrix); it
// must choose exactly what the plain search chooses: every point projected in polar form, radius
// after radius.
#include "picking.h"
#include "projection.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace core;

namespace {

// Every surface point projected once per camera and view, in the polar form: its depth and its
// pixel offset (absent when that has no 32-bit value).
struct Projected {
    double depth;
    bool fits;
    std::int64_t sx, sy;
};

struct ViewedScene {
    const Scene& scene;
    std::vector<std::vector<Projected>> points;

    ViewedScene(const Scene& s, const Camera& cam, const Viewport& vp) : scene(s)
    {
        const double factor = std::fabs(vp.vp_h * kFocal);
        for (const auto& e : s.elements) {
            auto& out = points.emplace_back();
            for (const TSurfacePoint& p : e->points) {
                const TVec3d V = rotate_point(cam, p.pos);
                const long double sx = std::nearbyint(static_cast<long double>(V.x) * factor / std::fabs(V.z));
                const long double sy = std::nearbyint(static_cast<long double>(V.y) * factor / std::fabs(V.z));
                const bool fits = std::fabs(sx) <= 2147483647.0L && std::fabs(sy) <= 2147483647.0L;  // NaN fails
                out.push_back({V.z, fits, fits ? std::int64_t(sx) : 0, fits ? std::int64_t(sy) : 0});
            }
        }
    }
};

PickResult plain_pick(const ViewedScene& seen, const Viewport& vp, std::int32_t X, std::int32_t Y)
{
    const std::int64_t mx = X - vp.vp_w / 2, my = -Y + vp.vp_y + vp.vp_h / 2;
    for (std::int64_t r : kPickRadii) {
        PickResult best;
        for (std::size_t i = 0; i < seen.scene.size(); ++i) {
            for (std::size_t k = 0; k < seen.points[i].size(); ++k) {
                const Projected& p = seen.points[i][k];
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

Camera random_camera(std::mt19937& rng, float distance)
{
    std::uniform_real_distribution<float> angle(-360, 360), pan(-60, 60), depth(1.3f * distance, 0.1f * -distance);
    Camera c{angle(rng), angle(rng), pan(rng), pan(rng), depth(rng)};
    if (rng() % 4 == 0)  // whole degrees, as the step commands leave them
        c.angle_x = std::round(c.angle_x), c.angle_y = std::round(c.angle_y);
    return c;
}

}  // namespace

TEST(PickEquivalence, ChoosesWhatThePlainSearchChoosesOnRandomScenesAndCameras)
{
    const Viewport views[] = {{0, 30, 446, 315}, {0, 30, 900, 600}, {0, 30, 120, 40}};
    std::mt19937 rng(20261215);
    int clicks = 0, hits = 0;
    for (int round = 0; round < 25; ++round) {
        Scene scene;
        const float distance = support::grown_scene(scene, 13 + rng() % 120, rng());
        for (int cam_no = 0; cam_no < 8; ++cam_no) {
            const Camera cam = random_camera(rng, distance);
            const Viewport& vp = views[rng() % std::size(views)];
            const ViewedScene seen(scene, cam, vp);
            for (int k = 0; k < 50; ++k, ++clicks) {
                std::int32_t X, Y;
                if (k % 2 == 0) {  // anywhere in and around the view
                    X = std::uniform_int_distribution<int>(-30, vp.vp_w + 30)(rng);
                    Y = std::uniform_int_distribution<int>(0, vp.vp_y + vp.vp_h + 30)(rng);
                } else {  // near where some surface point shows
                    const auto& e = scene.elements[rng() % scene.size()];
                    if (e->points.empty())
                        continue;
                    const TVec3d v = rotate_point(cam, e->points[rng() % e->points.size()].pos);
                    const Offset o = label_offset(v, vp.vp_h);
                    X = std::clamp<std::int64_t>(std::int64_t{o.x} + vp.vp_w / 2 + int(rng() % 7) - 3, -5000, 5000);
                    Y = std::clamp<std::int64_t>(std::int64_t{vp.vp_y} + vp.vp_h / 2 - o.y + int(rng() % 7) - 3, -5000,
                                                 5000);
                }
                SCOPED_TRACE(testing::Message()
                             << "round " << round << " camera " << cam_no << " click " << X << "," << Y);
                const PickResult fast = find_point(scene, cam, vp, X, Y);
                const PickResult plain = plain_pick(seen, vp, X, Y);
                ASSERT_EQ(fast.found, plain.found);
                ASSERT_EQ(fast.best, plain.best);
                ASSERT_EQ(fast.depth, plain.depth);
                hits += plain.found >= 0;
            }
        }
    }
    EXPECT_GE(clicks, 10000);
    EXPECT_GT(hits, clicks / 4);  // the comparison is about choices, so most clicks must choose something
}
