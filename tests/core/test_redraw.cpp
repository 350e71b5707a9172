/*
 * Checks what the redraw planner asks for after a change: a full frame, or a partial one with the
 * elements to paint and a clip around them. A call to drawn() records a scene and its settings as
 * the base, and the next plan() is compared with that base, however many changes or plans came in
 * between. DrawnOnce supplies a scene with such a base already set. The hints recoloured(),
 * reshaped() and forget() alter how the next plan is made. The last test covers scenes with more
 * elements than frame ids, where elements sharing an id may have to be painted together.
 */
#include "core/redraw.h"

#include "core/compile.h"
#include "core/editing.h"
#include "core/picking.h"
#include "recorder.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

using namespace core;

namespace {

// The default scene compiled and drawn once in full, element 4 selected, at the window's first size.
struct DrawnOnce {
    DrawnOnce()
    {
        // create_list() fills the scene and returns the shift that make_projection() needs below,
        // so it has to come first.
        camera.shift_z = create_list(scene);
        scene[4].active = true;
        build_scene(gl, scene);
        setting.vp = support::kFirstView;
        setting.proj = make_projection(setting.vp, camera.shift_z);
        setting.cam = camera;
        setting.surface_w = 577;
        setting.surface_h = 376;
        // With nothing drawn yet there is no base, so the plan must be full. The check is an
        // EXPECT because GoogleTest's ASSERT macros return and cannot be used in a constructor.
        EXPECT_TRUE(planner.plan(scene, setting).full) << "the first frame";
        // The last argument says whether the frame had room for ids; passing false makes the next
        // plan full, as a case below shows.
        planner.drawn(scene, setting, true);
    }

    void select(std::size_t i)
    {
        // Clearing all the flags first leaves one element selected, so moving from 4 to 9 changes
        // the colour of exactly two.
        for (auto& e : scene) e.active = false;
        scene.elements.at(i)->active = true;
        build_scene(gl, scene);
    }

    Scene scene;
    Camera camera;
    FrameView setting;
    RedrawPlanner planner;
    rec::RecordingSink gl;
};

using Indices = std::vector<std::size_t>;

// Every surface point of element i lands, in the frame, inside the plan's clip.
void expect_clip_holds(const DrawnOnce& t, const RedrawPlan& plan, std::size_t i)
{
    // fovy is in degrees, so fovy * pi / 360 is half the view angle in radians.
    const double focal = 1 / std::tan(t.setting.proj.fovy * std::numbers::pi / 360);
    const Viewport& vp = t.setting.vp;
    int outside = 0;
    for (const TSurfacePoint& p : core::surface_points(t.scene[i])) {
        const TVec3d v = rotate_point(t.setting.cam, p.pos);
        // The viewer looks along -z, so -v.z is the positive depth of a point in front. The
        // quotient runs from -1 to 1 across the view, and (1 + n) / 2 maps it to 0..1 of the
        // width: a point on the axis lands at vp_x + vp_w / 2.
        const double x = vp.vp_x + vp.vp_w * (1 + focal / t.setting.proj.aspect * v.x / -v.z) / 2;
        const double y = vp.vp_y + vp.vp_h * (1 + focal * v.y / -v.z) / 2;
        // Adds 1 for a point outside the clip, so a bad clip gives one failure with a count
        // instead of one for each point. Points on the border count as inside.
        outside += x < plan.clip.vp_x || x > plan.clip.vp_x + plan.clip.vp_w || y < plan.clip.vp_y ||
                   y > plan.clip.vp_y + plan.clip.vp_h;
    }
    EXPECT_EQ(outside, 0) << "points of element " << i << " outside the clip";
}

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
             // Done by hand because select() would turn an element on again.
             t.scene[4].active = false;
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
             // What counts is the camera at the time of plan(), which is back at its old angle;
             // the selection is all that differs.
             t.setting.cam.angle_x += 5;
             t.setting.cam.angle_x -= 5;
             t.select(9);
         },
         false,
         {4, 9}},
        {"the selection moves four turns round",
         [](DrawnOnce& t) {
             // -1440 is four whole turns. Calling drawn() makes this camera the base, so the case
             // tests the selection at that angle and not a camera change.
             t.setting.cam.angle_x = t.setting.cam.angle_y = -1440;
             t.planner.drawn(t.scene, t.setting, true);
             t.select(9);
         },
         false,
         {4, 9}},
        {"the selection moves at a turn the driver rounds away (2^31 degrees)",
         [](DrawnOnce& t) {
             // Floats just below 2^31 lie 128 apart, so this value, 2^31 - 640, is held exactly.
             // It is also the base camera, so the full frame comes from the size of the angle and
             // not from a change in it.
             t.setting.cam.angle_y = -2147483008.0f;
             t.planner.drawn(t.scene, t.setting, true);
             t.select(9);
         },
         true,
         {}},
        {"the view is resized", [](DrawnOnce& t) { t.setting.vp.vp_w -= 1; }, true, {}},
        {"the projection changes", [](DrawnOnce& t) { t.setting.proj.z_far *= 2; }, true, {}},
        {"another pixel ratio", [](DrawnOnce& t) { t.setting.pixel_ratio = 2; }, true, {}},
        {"another framebuffer size", [](DrawnOnce& t) { t.setting.surface_h += 1; }, true, {}},
        {"the view is empty", [](DrawnOnce& t) { t.setting.vp.vp_h = 0; }, true, {}},
        {"no room for ids", [](DrawnOnce& t) { t.planner.drawn(t.scene, t.setting, false); }, true, {}},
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
             // A failed ASSERT leaves this lambda only; the loop below would still go on to
             // plan().
             ASSERT_TRUE(delete_active(t.scene));
             build_scene(t.gl, t.scene);
         },
         true,
         {}},
        {"an element changes shape",
         [](DrawnOnce& t) {
             t.scene[7].r1 += 1;
             build_scene(t.gl, t.scene);
         },
         true,
         {}},
        {"the lists were made again",
         [](DrawnOnce& t) {
             // No element differs afterwards; the lists alone are new, and that is enough for a
             // full frame.
             release_lists(t.gl, t.scene);
             build_scene(t.gl, t.scene);
         },
         true,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh base for each case, so one change cannot leak into the next.
        DrawnOnce t;
        c.change(t);
        const RedrawPlan plan = t.planner.plan(t.scene, t.setting);
        EXPECT_EQ(plan.full, c.full);
        // For a full frame the element list is not checked, so the cases leave it empty.
        if (!c.full) {
            EXPECT_EQ(plan.elements, c.painted);
            for (std::size_t i : c.painted) expect_clip_holds(t, plan, i);
        }
    }
}

TEST(Redraw, AFrameNotYetDrawnIsStillOwedAndADrawnOneIsTheNextBase)
{
    DrawnOnce t;
    t.setting.cam.angle_x += 1;
    EXPECT_TRUE(t.planner.plan(t.scene, t.setting).full);
    t.select(9);  // no frame in between: the turn is still to be drawn
    // Planning does not move the base: the turn was planned above but not reported as drawn, so it
    // still forces a full frame.
    EXPECT_TRUE(t.planner.plan(t.scene, t.setting).full);
    t.planner.drawn(t.scene, t.setting, true);

    t.select(2);
    RedrawPlan plan = t.planner.plan(t.scene, t.setting);
    ASSERT_FALSE(plan.full);
    // The base has 9 selected and the scene 2, so both are repainted; the list is in ascending
    // order.
    EXPECT_EQ(plan.elements, (Indices{2, 9}));
    t.planner.drawn(t.scene, t.setting, true);

    t.select(11);
    plan = t.planner.plan(t.scene, t.setting);
    ASSERT_FALSE(plan.full);
    EXPECT_EQ(plan.elements, (Indices{2, 11})) << "planned against the frame drawn last";
}

TEST(Redraw, ToldThatOnlyColoursChangedThePlanComparesColoursAloneForOneFrame)
{
    // The hint is trusted: an element reshaped under it is not looked at.
    DrawnOnce t;
    t.select(9);
    t.scene[7].r1 += 1;
    t.planner.recoloured();
    RedrawPlan plan = t.planner.plan(t.scene, t.setting);
    ASSERT_FALSE(plan.full);
    // Element 4 lost the selection and 9 gained it. Element 7 is missing although its radius
    // changed, which shows that shapes were not compared.
    EXPECT_EQ(plan.elements, (Indices{4, 9}));
    t.planner.drawn(t.scene, t.setting, true);

    // The frame drawn under it keeps the colours it drew with.
    t.select(2);
    // The hint lasts until the next drawn(), so it has to be given again for this frame.
    t.planner.recoloured();
    plan = t.planner.plan(t.scene, t.setting);
    ASSERT_FALSE(plan.full);
    EXPECT_EQ(plan.elements, (Indices{2, 9}));

    // A compilation after the hint, or a frame drawn since it: all is compared again.
    DrawnOnce reshaped;
    reshaped.planner.recoloured();
    reshaped.scene[7].r1 += 1;
    build_scene(reshaped.gl, reshaped.scene);
    // Comes after recoloured() and cancels it, so the changed radius of element 7 is seen.
    reshaped.planner.reshaped();
    EXPECT_TRUE(reshaped.planner.plan(reshaped.scene, reshaped.setting).full) << "reshaped after the hint";
    DrawnOnce spent;
    spent.planner.recoloured();
    // Here drawn() ends the hint without any call to reshaped(), and the later change of shape
    // must be noticed all the same.
    spent.planner.drawn(spent.scene, spent.setting, true);
    spent.scene[7].r1 += 1;
    build_scene(spent.gl, spent.scene);
    EXPECT_TRUE(spent.planner.plan(spent.scene, spent.setting).full) << "the hint of a frame drawn already";
}

TEST(RedrawIds, WhereIdsRepeatElementsOfAChangedIdJoinWhereTheyMayMeetAPaintedOneOnTheScreen)
{
    // 381 small cones on a grid facing the viewer, 10 units (some 12 pixels) apart; ids run 1 to
    // 127 and again, so element i shares its id with i + 127 and i + 254.
    auto make_scene = [] {
        Scene scene;
        // With 21 to a row, x runs from -100 to 100 and the 381 cones take 19 rows, y from -90 to
        // 90.
        for (int i = 0; i < 3 * static_cast<int>(kFrameIds); ++i) {
            const TVec3d at{10.0 * (i % 21 - 10), 10.0 * (i / 21 - 9), 0};
            scene.add(support::element(kind_cone, at, {at.x, at.y, 1}, 1, 1));
        }
        return scene;
    };
    auto move = [](Scene& s, std::size_t i, TVec3d to) {
        s[i].p_start = to;
        s[i].p_end = {to.x, to.y, to.z + 1};
    };
    // Same grid formula as above. The casts matter: in std::size_t, i % 21 - 10 would wrap round
    // for the first ten columns.
    auto place = [](std::size_t i) { return TVec3d{10.0 * (int(i) % 21 - 10), 10.0 * (int(i) / 21 - 9), 0}; };
    struct Case {
        const char* what;
        std::function<void(Scene&)> arrange;
        Indices changed;
        Indices painted;
    };
    // The changed elements get selected after the base frame. A painted list longer than the
    // changed one shows which sharers of an id were drawn in.
    const Case cases[] = {
        {"the others of its id far off", [](Scene&) {}, {5}, {5}},
        {"one of its id on top of it", [&](Scene& s) { move(s, 132, place(5)); }, {5}, {5, 132}},
        {"one of its id touching one that is on top of it, outside what the changed ones reach",
         [&](Scene& s) {
             // 264 and 137 share the id of 10, which sits at x = 0. 264 goes to x = 5 and joins;
             // 137 goes to x = 10, near 264 but beyond the reach of 10 itself, and stays out.
             move(s, 264, {place(10).x + 5, place(10).y, 0});
             move(s, 137, {place(10).x + 10, place(10).y, 0});
         },
         {10},
         {10, 264}},
        {"the same, inside what the changed ones reach",
         [&](Scene& s) {
             // The places are the same, but 12 at x = 20 changes as well. The changed ones now
             // reach from x = 0 to x = 20, which takes in 137 at x = 10.
             move(s, 264, {place(10).x + 5, place(10).y, 0});
             move(s, 137, {place(10).x + 10, place(10).y, 0});
         },
         {10, 12},
         {10, 12, 137, 264}},
        {"one of its id behind the viewer",
         [&](Scene& s) {
             // The camera shifts z by -500, so z = 600 becomes 100, behind the viewer, and the
             // cone cannot meet anything on the screen.
             move(s, 147, {place(20).x, place(20).y, 600});
         },
         {20},
         {20}},
        {"a segment of its id, which could be anywhere", [](Scene& s) { s[157].kind = kind_segment; }, {30}, {30, 157}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene = make_scene();
        // Must precede build_scene() and drawn(), so that the moved elements belong to the base
        // and do not count as changes.
        c.arrange(scene);
        support::NullSink gl;
        build_scene(gl, scene);
        FrameView setting;
        setting.vp = support::kFirstView;
        setting.cam = {0, 0, 0, 0, -500};
        setting.proj = make_projection(setting.vp, setting.cam.shift_z);
        RedrawPlanner planner;
        planner.drawn(scene, setting, true);

        // Set after drawn(), so these flags are the one difference from the base.
        for (std::size_t i : c.changed) scene[i].active = true;
        const RedrawPlan plan = planner.plan(scene, setting);
        ASSERT_FALSE(plan.full);
        EXPECT_EQ(plan.elements, c.painted);
    }
}
