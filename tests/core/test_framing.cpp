/*
 * Checks the camera operations that frame spheres, apply a preset, zoom and pan, by measuring what
 * the changed camera shows. The helpers work the result out separately: margin gives a sphere's
 * distance inside the tightest side plane, and screen_x gives a point's horizontal pixel offset.
 * The zoom and pan tests measure the same scene point before and after the change, so both
 * measurements must use the same projection and view height.
 */
#include "core/framing.h"
#include "values.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace core;

namespace {

Projection start_projection()
{
    return make_projection({0, 30, 446, 315}, -350);
}

// How far inside the frustum's tightest side plane the sphere lies (0: touching it).
double margin(const Camera& cam, const Projection& proj, const Sphere& s)
{
    const TVec3d c = ViewMatrix(cam).apply(s.centre);
    // The eye looks along negative z, so d is positive for a sphere in front of it; at that depth
    // the view reaches d * tv upward and d * th sideways.
    const double d = -c.z, tv = proj.tan_half(), th = tv * proj.aspect;
    // Dividing by the root turns the gap across the view into the perpendicular distance to the
    // slanted plane. With tv = 0.75, d = 100 and c.y = 0 the gap of 75 becomes 75 / 1.25 = 60. A
    // negative result means the sphere sticks out.
    return std::min((d * th - std::fabs(c.x)) / std::sqrt(1 + th * th) - s.radius,
                    (d * tv - std::fabs(c.y)) / std::sqrt(1 + tv * tv) - s.radius);
}

// Screen pixels from the view's centre, in a view vp_h high.
double screen_x(const Camera& cam, const Projection& proj, TVec3d p, int vp_h)
{
    const TVec3d v = ViewMatrix(cam).apply(p);
    return v.x / -v.z * (vp_h / 2.0) / proj.tan_half();
}

}  // namespace

TEST(FrameSpheres, PutsEverySphereInsideTheViewTouchingItAndKeepsTheAngles)
{
    const Projection proj = start_projection();
    struct Case {
        const char* name;
        Camera cam;
        std::vector<Sphere> spheres;
    };
    Camera turned;
    turned.angle_x = -70;
    turned.angle_y = 200;
    turned.shift_x = 500;
    const Case cases[] = {
        {"one sphere at the start view", {}, {{{10, 20, 30}, 5}}},
        {"a row wider than high", {}, {{{-300, 0, 0}, 10}, {{300, 0, 0}, 10}}},
        {"a column, turned far off", turned, {{{0, -500, 0}, 1}, {{0, 800, 40}, 30}, {{5, 0, 0}, 0}}},
        {"a point", {}, {{{1, 1, 1}, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam = c.cam;
        ASSERT_TRUE(frame_spheres(cam, proj, c.spheres));
        EXPECT_EQ(cam.angle_x, c.cam.angle_x);
        EXPECT_EQ(cam.angle_y, c.cam.angle_y);
        double tightest = 1e300;
        for (const Sphere& s : c.spheres) {
            const double m = margin(cam, proj, s);
            EXPECT_GE(m, -1e-3 * (1 + s.radius));
            tightest = std::min(tightest, m);
        }
        // A single sphere of radius 0 has no extent to fill the view with, so for it only the
        // containment check above applies.
        if (c.spheres.size() > 1 || c.spheres[0].radius > 0) {
            EXPECT_NEAR(tightest, 0, 1e-2) << "it fills the view";
        }
    }
    Camera cam;
    EXPECT_FALSE(frame_spheres(cam, proj, {}));
    EXPECT_EQ(cam, Camera{});
}

TEST(ViewPresets, TurnTheirAxisTowardTheEyeAndKeepPanAndDistance)
{
    struct Case {
        ViewPreset preset;
        TVec3d toward_eye;
    };
    const Case cases[] = {
        {ViewPreset::front, {0, 0, 1}}, {ViewPreset::back, {0, 0, -1}}, {ViewPreset::right, {1, 0, 0}},
        {ViewPreset::left, {-1, 0, 0}}, {ViewPreset::top, {0, 1, 0}},   {ViewPreset::bottom, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.preset));
        Camera cam;
        cam.shift_x = 7;
        cam.shift_z = -100;
        set_preset(cam, c.preset);
        EXPECT_EQ(cam.shift_x, 7);
        EXPECT_EQ(cam.shift_z, -100);
        const ViewMatrix m(cam);
        // Taking the translation off leaves the turn alone; a unit axis whose turned z is 1 points
        // straight at the eye.
        const TVec3d v = m.apply(c.toward_eye) - TVec3d{m.sx, m.sy, m.sz};
        EXPECT_NEAR(v.z, 1, 1e-6);
    }
    Camera cam;
    cam.angle_x = 5;
    cam.shift_y = 3;
    start_view(cam, -250);
    EXPECT_EQ(cam, (Camera{30, 30, 0, 0, -250}));
}

TEST(ZoomToward, KeepsThePointWhereItShows)
{
    const Projection proj = start_projection();
    Camera cam;
    cam.shift_x = 12;
    const TVec3d scene_point{40, -25, 10};
    const double before = screen_x(cam, proj, scene_point, 315);
    zoom_toward(cam, ViewMatrix(cam).apply(scene_point), cam.shift_z * 0.8f);
    EXPECT_NEAR(screen_x(cam, proj, scene_point, 315), before, 1e-3);
    // The default distance is -350, and -350 * 0.8 = -280.
    EXPECT_NEAR(cam.shift_z, -280, 1e-3);
}

TEST(PanWithMouse, MovesAPointAtItsDepthByTheMousesPixels)
{
    const Projection proj = start_projection();
    Camera cam;
    const TVec3d scene_point{0, 0, 0};
    const double depth = -ViewMatrix(cam).apply(scene_point).z;
    const double before = screen_x(cam, proj, scene_point, 315);
    pan_with_mouse(cam, proj, depth, 315, 30, 0);
    EXPECT_NEAR(screen_x(cam, proj, scene_point, 315), before + 30, 1e-3);
}
