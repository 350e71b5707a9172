/*
 * Checks how an element's local coordinates are placed in the scene. make_placement combines a
 * start point with a turn, rotate_point0 applies it to points and rotate_norm0 to normals, and
 * facet_normal uses such a placement to record a surface point for each facet. Expected values are
 * either worked out by hand or come from support::turned.
 */
#include "core/compile.h"
#include "core/placement.h"
#include "values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace core;
using support::turned;

// Without a turn the result is start + (x, y, z * scale), here 10.5 + 1.25 = 11.75 and -20 - 2.5 =
// -22.5, so the values can be compared exactly.
TEST(Placement, AtAngleZeroOnlyScalesZAndTranslates)
{
    const Placement pl = make_placement({10.5, -20, 1e6}, {-1, 0, 0}, 0);
    const TVec3d p = rotate_point0({1.25, -2.5, 3}, pl, 0.5);
    EXPECT_EQ(p.x, 11.75);
    EXPECT_EQ(p.y, -22.5);
    EXPECT_EQ(p.z, 1e6 + 1.5);  // the start point keeps double precision
}

TEST(Placement, TurnsAboutTheAxisRightHanded)
{
    const Placement half_turn = make_placement({0, 0, 0}, {1, 0, 0}, 180);
    EXPECT_VEC_NEAR(rotate_point0({0, 0, 1}, half_turn, 1), (TVec3d{0, 0, -1}), 1e-6);
    const Placement quarter_about_z = make_placement({1, 1, 1}, {0, 0, 5}, 90);  // axis of any length
    EXPECT_VEC_NEAR(rotate_point0({2, 0, 0}, quarter_about_z, 1), (TVec3d{1, 3, 1}), 1e-6);
    const TVec3d axis{0.3, -1.2, 2}, p{1, 2, 3};
    const Placement general = make_placement({4, 5, 6}, axis, 37.5);
    // Fixes the order of steps: z is scaled first, making (1, 2, 3) into (1, 2, 6), then the turn
    // is applied, and the start is added last.
    EXPECT_VEC_NEAR(rotate_point0(p, general, 2), (TVec3d{4, 5, 6} + turned({1, 2, 6}, axis, 37.5)), 1e-5);
}

TEST(Placement, LocalZAxisLandsOnTheElementAxis)
{
    const TVec3d start{1, -2, 3};
    // The list includes axes along +z and -z, where the direction of the turning axis is not
    // determined by the two vectors, as well as the other main axes and oblique ones.
    const TVec3d axes[] = {{0, 0, 15},  {0, 0, -10},  {0, 27, 0},  {27, 0, 0}, {0, -20, 0},
                           {3, -4, 12}, {-3, 4, -12}, {-5, -1, 2}, {7, 7, -1}, {-2, 0, 0}};
    for (const TVec3d& v : axes) {
        SCOPED_TRACE(testing::Message() << v.x << "," << v.y << "," << v.z);
        const AxisRotation rot = axis_rotation(v);
        const Placement pl = make_placement(start, rot.axis, rot.angle);
        // The tolerance grows with the length, as the error of a turned point does.
        EXPECT_VEC_NEAR(rotate_point0({0, 0, rot.length}, pl, 1), start + v, 2e-5 * rot.length);
        const TVec3d dir = rotate_norm0({0, 0, 1}, pl, 1);
        EXPECT_VEC_NEAR(dir, v / rot.length, 2e-6);
    }
}

// Normals take the inverse of the z scale so that they stay perpendicular to the stretched
// surface: 2 / 4 = 0.5. The turn keeps the length, so (3, 4, 0) still measures 5.
TEST(Placement, NormalsIgnoreTheStartDivideByTheScaleAndAreNotNormalised)
{
    const Placement pl = make_placement({100, 200, 300}, {-1, 0, 0}, 0);
    const TVec3d n = rotate_norm0({3, 4, 2}, pl, 4);
    EXPECT_EQ(n.x, 3);
    EXPECT_EQ(n.y, 4);
    EXPECT_EQ(n.z, 0.5);
    const Placement tilted = make_placement({100, 200, 300}, {1, 2, 3}, 70);
    EXPECT_NEAR(length(rotate_norm0({3, 4, 0}, tilted, 1)), 5, 1e-5);
}

TEST(FacetNormal, RecordsThePlacedDiagonalMidpointAndReturnsItPlusTheRawCrossProduct)
{
    // A facet on the plane x = 2 with corners ordered as on a cone side: A (i+1, j), B (i, j), C (i+1, j+1).
    const TVec3d A{2, 0, 1}, B{2, 0, 0}, C{2, 1, 1}, D{2, 1, 0};
    std::vector<TSurfacePoint> points;
    const Placement pl = make_placement({10, 20, 30}, {-1, 0, 0}, 0);
    const TVec3d gl = facet_normal(A, B, C, D, pl, 2, points);
    EXPECT_EQ(gl.x, 3);  // (B + C) / 2 + (A - B) x (A - C) = (2, 0.5, 0.5) + (1, 0, 0)
    EXPECT_EQ(gl.y, 0.5);
    EXPECT_EQ(gl.z, 0.5);
    ASSERT_EQ(points.size(), 1u);
    // The recorded point is placed: midpoint (2, 0.5, 0.5) has z doubled to 1 and the start (10,
    // 20, 30) added. The returned vector stays in local, unscaled coordinates.
    EXPECT_EQ(points[0].pos, (TVec3d{12, 20.5, 31}));
    EXPECT_EQ(points[0].base, points[0].pos);
    EXPECT_EQ(points[0].normal, (TVec3d{1, 0, 0}));
}

// Edges of length 3 give a cross product of length 9, returned at that size, while the recorded
// normal has length 1.
TEST(FacetNormal, RawCrossProductIsReturnedUnnormalised)
{
    const TVec3d A{0, 0, 3}, B{0, 0, 0}, C{0, 3, 3}, D{0, 3, 0};
    std::vector<TSurfacePoint> points;
    const TVec3d gl = facet_normal(A, B, C, D, make_placement({}, {-1, 0, 0}, 0), 1, points);
    EXPECT_EQ(gl.x, 9);  // (0, 1.5, 1.5) + (9, 0, 0)
    EXPECT_NEAR(length(points[0].normal), 1, 1e-15);
}

// With A equal to C, the edge A - C is zero and so is the usual cross product; the triangle
// through D supplies the direction instead.
TEST(FacetNormal, CollapsedCornerTakesTheOtherTriangleAndStaysOutward)
{
    // The last row of a cone with top radius 0: A and C are both the apex.
    const TVec3d A{0, 0, 1}, B{1, 0, 0}, C{0, 0, 1}, D{0, 1, 0};
    std::vector<TSurfacePoint> points;
    const TVec3d gl = facet_normal(A, B, C, D, make_placement({}, {-1, 0, 0}, 0), 1, points);
    EXPECT_EQ(gl, (TVec3d{1.5, 1, 1.5}));  // (0.5, 0, 0.5) + (D - B) x (A - B) = ... + (1, 1, 1)
    const double r = 1 / std::sqrt(3.0);
    EXPECT_VEC_NEAR(points[0].normal, (TVec3d{r, r, r}), 1e-15);
}

// A real turn must carry the recorded normal along, but the start must move only the position.
TEST(FacetNormal, RecordedNormalIsPlacedWithTheElement)
{
    const TVec3d A{2, 0, 1}, B{2, 0, 0}, C{2, 1, 1}, D{2, 1, 0};
    const TVec3d axis{0, 1, 1};
    std::vector<TSurfacePoint> points;
    facet_normal(A, B, C, D, make_placement({5, 5, 5}, axis, 120), 1, points);
    EXPECT_VEC_NEAR(points[0].normal, turned({1, 0, 0}, axis, 120), 1e-6);
    EXPECT_VEC_NEAR(points[0].pos, (TVec3d{5, 5, 5} + turned({2, 0.5, 0.5}, axis, 120)), 1e-5);
}
