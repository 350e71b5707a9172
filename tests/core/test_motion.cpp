// The planning of frames drawn while the view moves: what it leaves out shows at no pixel of the
// frame (the pixel's element found by casting its ray through the exact surfaces), and scenes a full
// frame draws quickly are not planned lighter at all.
#include "core/compile.h"
#include "core/motion.h"
#include "core/occlusion.h"
#include "core/projection.h"
#include "core/visibility.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace core;

namespace {

FrameView frame_for(const Camera& cam, const Viewport& vp)
{
    return {.vp = vp, .proj = make_projection(vp, cam.shift_z), .cam = cam, .surface_h = vp.vp_y + vp.vp_h + 7};
}

void compile(Scene& scene)
{
    support::NullSink sink;
    build_scene(sink, scene);
}

}  // namespace

TEST(Motion, WhatTheOcclusionLeavesOutShowsAtNoPixel)
{
    // Small views, so that every pixel is looked at; an occlusion kept from camera to camera, as the
    // moving frames keep theirs.
    const Viewport views[] = {{0, 0, 120, 90}, {5, 10, 64, 150}};
    std::mt19937 rng(2026121618);
    std::size_t left_out = 0, shown = 0;
    for (int round = 0; round < 3; ++round) {
        Scene scene;
        const float distance = support::grown_scene(scene, 150 + rng() % 250, rng());
        compile(scene);
        Occlusion cover;
        for (int cam_no = 0; cam_no < 4; ++cam_no) {
            Camera cam = support::random_camera(rng, distance);
            if (cam_no == 0)
                cam = Camera{20, 30, 0, 0, distance};  // the whole scene in view
            const FrameView frame = frame_for(cam, views[rng() % std::size(views)]);
            cover.update(scene, frame);
            const Sight sight(scene, frame);
            std::set<std::int32_t> seen;
            for (std::int32_t Y = 0; Y < frame.surface_h; ++Y)
                for (std::int32_t X = frame.vp.vp_x; X < frame.vp.vp_x + frame.vp.vp_w; ++X)
                    seen.insert(sight.element_at(X, Y));
            seen.erase(-1);
            shown += seen.size();
            for (std::size_t i = 0; i < scene.size(); ++i) {
                if (cover.open_pixels(i, 1) != 0)
                    continue;
                ++left_out;
                EXPECT_EQ(seen.count(static_cast<std::int32_t>(i)), 0u)
                    << "round " << round << " camera " << cam_no << ": element " << i << " left out but shows";
            }
        }
    }
    // Neither side of the comparison may be empty for it to mean anything.
    EXPECT_GT(left_out, 300u);
    EXPECT_GT(shown, 300u);
}

TEST(Motion, ScenesAFullFrameDrawsQuicklyMoveExactly)
{
    std::mt19937 rng(515);
    for (std::size_t n : {13, 100}) {
        Scene scene;
        const float distance = support::grown_scene(scene, n, 3);
        compile(scene);
        MotionPlanner planner;
        for (int cam_no = 0; cam_no < 5; ++cam_no) {
            const FrameView frame = frame_for(support::random_camera(rng, distance), support::kFirstView);
            const MotionPlan& plan = planner.plan(scene, frame);
            EXPECT_FALSE(plan.lighter) << n << " elements, camera " << cam_no;
            EXPECT_TRUE(plan.detail.empty());
        }
    }
    // A scene ten times as large is over the budget: its moving frames leave out or lighten, and
    // only ever send fewer vertices than the full frame.
    Scene scene;
    const float distance = support::grown_scene(scene, 1000, 3);
    compile(scene);
    const MotionPlan plan = plan_motion(scene, frame_for(Camera{20, 30, 0, 0, distance}, support::kFirstView));
    EXPECT_TRUE(plan.lighter);
    ASSERT_EQ(plan.detail.size(), scene.size());
    EXPECT_GT(plan.hidden + plan.light, 0u);
    EXPECT_LT(plan.vertices, plan.full_vertices);
}
