/*
 * Checks the arithmetic between the scene and the screen: the view transform, label offsets,
 * rounded readouts, mouse offsets, pixel rectangles and the focal length. Expected values are
 * literals, except where reference_view() recomputes the view by matrices; the transform test
 * compares rotate_point() with it, and the readout test projects its results by a formula of its
 * own. Rounding is part of what is pinned down: readouts send halves to even, while the device
 * viewport sends them away from zero.
 */
#include "core/checked.h"
#include "core/projection.h"
#include "core/readouts.h"
#include "core/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace core;

namespace {

// The view transform by matrices: turn about X by angle_x, then about Y by angle_y (both as glRotatef),
// then translate. An independent reference for the polar form.
TVec3d reference_view(const Camera& c, TVec3d p)
{
    // The camera holds degrees and std::sin and std::cos take radians.
    const double ax = c.angle_x * std::numbers::pi / 180, ay = c.angle_y * std::numbers::pi / 180;
    // The X turn leaves x alone. With angle_x = 90 the point (0, 0, -5) gives y1 = 0 - (-5) * 1 =
    // 5 and z1 = 0.
    const double y1 = p.y * std::cos(ax) - p.z * std::sin(ax);
    const double z1 = p.y * std::sin(ax) + p.z * std::cos(ax);
    // The Y turn must use z1, not p.z, or the two turns would not be chained. With angle_y = 90
    // the point (-5, 0, 0) gives x2 = 0 and z2 = 5.
    const double x2 = p.x * std::cos(ay) + z1 * std::sin(ay);
    const double z2 = -p.x * std::sin(ay) + z1 * std::cos(ay);
    // The shift comes after both turns, so it runs along the viewer's axes and is not itself
    // turned.
    return {x2 + c.shift_x, y1 + c.shift_y, z2 + c.shift_z};
}

}  // namespace

TEST(RotatePoint, MatchesTheTurnsAboutXThenYThenTheShift)
{
    const Camera cameras[] = {
        {0, 0, 0, 0, 0},    {30, 30, 0, 0, -341.65488f}, {-120, 250, 5, -6, -100},
        {90, -90, 1, 2, 3}, {180, 45, 0, 0, -50},
    };
    // Points on an axis and the origin have zeros in the planes of the turns, where a polar form
    // has to pick its angle by case.
    const TVec3d points[] = {
        {1, 2, 3}, {0, 0, -10}, {-5, 0, 0}, {0, -7, 0}, {4, 0, 0}, {0, 0, 0}, {-3, -4, -5}, {0, 6, 8}, {2, 0, -9},
    };
    for (const Camera& c : cameras)
        for (const TVec3d& p : points) {
            SCOPED_TRACE(testing::Message()
                         << "camera " << c.angle_x << "/" << c.angle_y << " point " << p.x << "," << p.y << "," << p.z);
            const TVec3d got = rotate_point(c, p), want = reference_view(c, p);
            // The two routes call different functions on different values and may differ in the
            // last bits. Near 341 neighbouring doubles are about 6e-14 apart, so 1e-12 leaves room
            // for rounding but not for a wrong term.
            EXPECT_NEAR(got.x, want.x, 1e-12);
            EXPECT_NEAR(got.y, want.y, 1e-12);
            EXPECT_NEAR(got.z, want.z, 1e-12);
        }
}

TEST(RotatePoint, WithoutTurnOrShiftReturnsItsInput)
{
    const Camera still{0, 0, 0, 0, 0};
    const TVec3d origin = rotate_point(still, {0, 0, 0});
    // The origin has no length to turn, so its result is compared exactly; the other point goes
    // through sines and cosines and gets a tolerance.
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0);
    EXPECT_EQ(origin.z, 0);
    const TVec3d p = rotate_point(still, {-3, 0, -7});  // y = 0 with z < 0: the -90 branch
    EXPECT_NEAR(p.x, -3, 1e-14);
    EXPECT_NEAR(p.y, 0, 1e-14);
    EXPECT_NEAR(p.z, -7, 1e-14);
}

TEST(RotatePoint, NegativeBranchesStillTurnCorrectly)
{
    // y = 0, z < 0 turned 90 degrees about X lands on +y; z1 = 0 with x < 0 turned 90 about Y lands on +z.
    const TVec3d a = rotate_point({90, 0, 0, 0, 0}, {0, 0, -5});
    EXPECT_NEAR(a.y, 5, 1e-12);
    EXPECT_NEAR(a.z, 0, 1e-12);
    const TVec3d b = rotate_point({0, 90, 0, 0, 0}, {-5, 0, 0});
    EXPECT_NEAR(b.x, 0, 1e-12);
    EXPECT_NEAR(b.z, 5, 1e-12);
}

TEST(LabelOffset, ScalesBothAxesByTheViewHeight)
{
    // 1.85682 * 315 / 10 = 58.489...
    EXPECT_EQ(label_offset({1, 1, -10}, 315), (Offset{58, 58}));
    // The product is rounded once, at the end: 2 * 58.49 = 116.98 reads 117, not twice the rounded
    // 58.
    EXPECT_EQ(label_offset({2, -1, -10}, 315), (Offset{117, -58}));
    EXPECT_EQ(label_offset({1, 1, -10}, 100), (Offset{19, 19}));
    EXPECT_EQ(label_offset({1, 1, 10}, 100), (Offset{19, 19}));    // |z|
    EXPECT_EQ(label_offset({1, 1, -10}, -100), (Offset{19, 19}));  // |vp_h|
}

TEST(LabelOffset, DepthZeroSaturatesAndNaNReadsZero)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    EXPECT_EQ(label_offset({1, -1, 0}, 315), (Offset{kMax, kMin}));
    EXPECT_EQ(label_offset({0, 0, 0}, 315), (Offset{0, 0}));
    EXPECT_EQ(label_offset({1e12, -1e12, -1}, 315), (Offset{kMax, kMin}));
    EXPECT_EQ(label_offset({1, 1, 1e-300}, 315), (Offset{kMax, kMax}));
}

TEST(Readouts, ProjectTheMovedReferencePointAndRoundTheAngles)
{
    Scene scene;
    const float shift_z = create_list(scene);
    const Camera cam{29.5f, 30.5f, 0, 0, shift_z};
    const Readouts r = set_label(cam, scene.bounds, 315);
    EXPECT_EQ(r.ax, 30);  // halves to even
    EXPECT_EQ(r.ay, 30);

    // Repeats the label formula without calling label_offset(), so the readouts are checked
    // against separate arithmetic. std::nearbyint sends halves to even in the default rounding
    // mode.
    auto project = [](TVec3d v) {
        const double f = std::fabs(1.85682 / v.z * 315);
        return Offset{static_cast<std::int32_t>(std::nearbyint(v.x * f)),
                      static_cast<std::int32_t>(std::nearbyint(v.y * f))};
    };
    // (30, 50, 40) moved by the default scene's shift (15, 26.5, 46).
    EXPECT_EQ(r.ref1, project(reference_view(cam, {15, 23.5, -6})));
    EXPECT_EQ(r.ref2, project(reference_view(cam, {0, 0, 100})));
    // Guards the comparisons above, which would also hold if both sides had collapsed to zero.
    EXPECT_NE(r.ref1, (Offset{0, 0}));
}

TEST(Readouts, AngleReadoutsAreEachAngleRoundedHalvesToEven)
{
    struct Case {
        float angle_x, angle_y;
        std::int32_t ax, ay;  // l_x2, l_y2
    };
    // Angles are rounded but not wrapped into one turn: 359.6 reads 360, not 0. The halves go both
    // ways: 29.5 rises to 30, while 200.5 falls to 200.
    const Case cases[] = {
        {29.5f, 31.5f, 30, 32}, {-12.5f, 200.5f, -12, 200}, {359.6f, -0.4f, 360, 0},
        {0.5f, -1.5f, 0, -2},   {90, -359.5f, 90, -360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.angle_x << " / " << c.angle_y);
        const Readouts r = set_label({c.angle_x, c.angle_y, 0, 0, -100}, Bounds{}, 315);
        EXPECT_EQ(r.ax, c.ax);
        EXPECT_EQ(r.ay, c.ay);
    }
}

TEST(MouseOffset, CountsFromTheViewCentreUpwardsPositive)
{
    // The row is 30 + 315 / 2 = 30 + 157, the half pixel being dropped.
    const Viewport vp{0, 30, 446, 315};  // centre column 223, row 187
    struct Case {
        const char* name;
        std::int32_t X, Y;
        Offset expected;
    };
    const Case cases[] = {
        {"centre", 223, 187, {0, 0}},
        {"one left", 222, 187, {-1, 0}},
        {"one up", 223, 186, {0, 1}},
        {"one down", 223, 188, {0, -1}},
        {"top-left of the client area", 0, 0, {-223, 187}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mouse_offset(vp, c.X, c.Y), c.expected);
    }
    EXPECT_EQ(mouse_offset({0, 0, 445, 313}, 222, 156), (Offset{0, 0}));  // odd sizes truncate
}

TEST(MouseOffset, OverflowThrows)
{
    const Viewport vp{0, 30, 446, 315};
    EXPECT_THROW(mouse_offset(vp, std::numeric_limits<std::int32_t>::min(), 0), IntegerOverflow);
    EXPECT_THROW(mouse_offset(vp, 0, std::numeric_limits<std::int32_t>::min()), IntegerOverflow);
    // Here Y can be negated without overflow, but 187 + 2147483647 is still past the int range.
    EXPECT_THROW(mouse_offset(vp, 0, -std::numeric_limits<std::int32_t>::max()), IntegerOverflow);
}

TEST(DistanceReadout, RoundsHalvesToEven)
{
    EXPECT_EQ(distance_readout(-341.65488f), -342);
    EXPECT_EQ(distance_readout(-340.5f), -340);
    EXPECT_EQ(distance_readout(2.5f), 2);
    EXPECT_EQ(distance_readout(-350), -350);
}

TEST(DeviceViewport, ScalesEachEdgeByThePixelRatioAndRounds)
{
    EXPECT_EQ(device_viewport({0, 30, 446, 315}, 1), (Viewport{0, 30, 446, 315}));
    EXPECT_EQ(device_viewport({0, 30, 446, 315}, 2), (Viewport{0, 60, 892, 630}));
    // Halves to even, as in the readouts, would give 472 here.
    EXPECT_EQ(device_viewport({0, 30, 446, 315}, 1.5), (Viewport{0, 45, 669, 473})) << "472.5 rounds away from 0";
    EXPECT_EQ(device_viewport({0, 0, 2000000000, 1}, 2).vp_w, 1000000000) << "held within the int range";
}

TEST(ViewInImage, IsTheViewportAtThePixelRatioCountedFromTheTop)
{
    struct Case {
        const char* name;
        double ratio;
        std::int32_t image_h;
        PixelRect want;
    };
    // The start window: 376 high, the status line 30 below the view, the top row 31 above it.
    const Case cases[] = {
        {"scale 1", 1, 376, {0, 31, 446, 315}},
        {"scale 2", 2, 752, {0, 62, 892, 630}},
        {"scale 1.5: the same rounding as the viewport", 1.5, 564, {0, 46, 669, 473}},
        {"4 times over scale 2, offscreen", 8, 3008, {0, 248, 3568, 2520}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(view_in_image({0, 30, 446, 315}, c.ratio, c.image_h), c.want);
    }
}

TEST(ProjectionFocal, IsOneOverTheTangentOfHalfTheViewAngle)
{
    Projection p;
    p.fovy = 90;
    // Half of 90 degrees is 45, whose tangent is 1 up to rounding, hence the small tolerance.
    // Below, half of 30 degrees is pi / 12.
    EXPECT_NEAR(p.tan_half(), 1, 1e-15);
    p.fovy = 30;
    EXPECT_DOUBLE_EQ(p.focal(), 1 / std::tan(std::numbers::pi / 12));
}
