#include "redraw.h"

#include "compile.h"
#include "picking.h"
#include "recorder.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace core;

namespace {

// The default scene compiled and drawn once in full, element 4 selected, at the window's first size.
struct DrawnOnce {
    DrawnOnce()
    {
        camera.shift_z = create_list(scene);
        scene.elements[4]->active = true;
        build_scene(gl, scene);
        setting.vp = {0, 30, 446, 315};
        setting.proj = make_projection(setting.vp, camera.shift_z);
        setting.cam = camera;
        setting.device_w = 577;
        setting.device_h = 376;
        setting.ids_kept = true;
        EXPECT_TRUE(planner.plan(scene, setting).full) << "the first frame";
        planner.drawn(scene, setting);
    }

    void select(std::size_t i)
    {
        for (auto& e : scene.elements) e->active = false;
        scene.elements.at(i)->active = true;
        build_scene(gl, scene);
    }

    Scene scene;
    Camera camera;
    FrameSetting setting;
    RedrawPlanner planner;
    rec::RecordingSink gl;
};

using Indices = std::vector<std::size_t>;

}  // namespace

TEST(Redraw, OnlyRecolouredElementsArePaintedAgainAndAnythingElseDrawsAfresh)
{
    struct Case {
        const char* what;
        std::function<void(DrawnOnce&)> change;
        bool full;
        Indices painted;  // a partial frame only
    };
    const Case cases[] = {
        {"nothing changed: the kept frame stands", [](DrawnOnce&) {}, false, {}},
        {"the selection moves", [](DrawnOnce& t) { t.select(9); }, false, {4, 9}},
        {"the selection is cleared",
         [](DrawnOnce& t) {
             t.scene.elements[4]->active = false;
             build_scene(t.gl, t.scene);
         },
         false,
         {4}},
        {"selected again, the same element: no colour changed", [](DrawnOnce& t) { t.select(4); }, false, {}},
        {"moved and moved back before a frame", [](DrawnOnce& t) { t.select(0), t.select(4); }, false, {}},
        {"the camera turns by the least step",
         [](DrawnOnce& t) { t.setting.cam.angle_y = std::nextafter(30.0f, 31.0f); },
         true,
         {}},
        {"the camera pans while the selection moves",
         [](DrawnOnce& t) {
             t.setting.cam.shift_x += 1;
             t.select(9);
         },
         true,
         {}},
        {"turned and turned back before a frame, selection moved",
         [](DrawnOnce& t) {
             t.setting.cam.angle_x += 5;
             t.setting.cam.angle_x -= 5;
             t.select(9);
         },
         false,
         {4, 9}},
        {"the view is resized", [](DrawnOnce& t) { t.setting.vp.vp_w -= 1; }, true, {}},
        {"the projection changes", [](DrawnOnce& t) { t.setting.proj.z_far *= 2; }, true, {}},
        {"another pixel ratio", [](DrawnOnce& t) { t.setting.pixel_ratio = 2; }, true, {}},
        {"another framebuffer size", [](DrawnOnce& t) { t.setting.device_h += 1; }, true, {}},
        {"the view is empty", [](DrawnOnce& t) { t.setting.vp.vp_h = 0; }, true, {}},
        {"no room for ids", [](DrawnOnce& t) { t.setting.ids_kept = false; }, true, {}},
        {"the framebuffer was replaced", [](DrawnOnce& t) { t.planner.forget(); }, true, {}},
        {"an element is attached",
         [](DrawnOnce& t) {
             t.scene.add(support::element(kind_cone, {0, 0, 82}, {0, 0, 90}, 3, 2));
             build_scene(t.gl, t.scene);
         },
         true,
         {}},
        {"the selection is deleted",
         [](DrawnOnce& t) {
             ASSERT_TRUE(delete_active(t.scene, t.gl));
             build_scene(t.gl, t.scene);
         },
         true,
         {}},
        {"an element changes shape",
         [](DrawnOnce& t) {
             t.scene.elements[7]->r1 += 1;
             build_scene(t.gl, t.scene);
         },
         true,
         {}},
        {"the lists were made again",
         [](DrawnOnce& t) {
             release_lists(t.gl, t.scene);
             build_scene(t.gl, t.scene);
         },
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawnOnce t;
        c.change(t);
        const RedrawPlan plan = t.planner.plan(t.scene, t.setting);
        EXPECT_EQ(plan.full, c.full);
        if (!c.full) {
            EXPECT_EQ(plan.elements, c.painted);
        }
    }
}

TEST(Redraw, AFrameNotYetDrawnIsStillOwedAndADrawnOneIsTheNextBase)
{
    DrawnOnce t;
    t.setting.cam.angle_x += 1;
    EXPECT_TRUE(t.planner.plan(t.scene, t.setting).full);
    t.select(9);  // no frame in between: the turn is still to be drawn
    EXPECT_TRUE(t.planner.plan(t.scene, t.setting).full);
    t.planner.drawn(t.scene, t.setting);

    t.select(2);
    RedrawPlan plan = t.planner.plan(t.scene, t.setting);
    ASSERT_FALSE(plan.full);
    EXPECT_EQ(plan.elements, (Indices{2, 9}));
    t.planner.drawn(t.scene, t.setting);

    t.select(11);
    plan = t.planner.plan(t.scene, t.setting);
    ASSERT_FALSE(plan.full);
    EXPECT_EQ(plan.elements, (Indices{2, 11})) << "planned against the frame drawn last";
}

TEST(RedrawIds, WhereIdsRepeatEveryElementOfTheChangedIdIsPaintedInSceneOrder)
{
    Scene scene;
    Camera cam;
    cam.shift_z = support::grown_scene(scene, 300, 5);
    rec::RecordingSink gl;
    build_scene(gl, scene);
    FrameSetting setting;
    setting.vp = {0, 30, 446, 315};
    setting.proj = make_projection(setting.vp, cam.shift_z);
    setting.cam = cam;
    setting.ids_kept = true;
    RedrawPlanner planner;
    planner.drawn(scene, setting);

    // Ids run 1 to 127 and then again: 5, 132 and 259 share one, as do 130 and 257 (and 3).
    scene.elements[132]->active = true;
    scene.elements[257]->active = true;
    const RedrawPlan plan = planner.plan(scene, setting);
    ASSERT_FALSE(plan.full);
    EXPECT_EQ(plan.elements, (Indices{3, 5, 130, 132, 257, 259}));
    for (std::size_t i : plan.elements) EXPECT_TRUE(frame_id(i) == 4 || frame_id(i) == 6) << i;
}
