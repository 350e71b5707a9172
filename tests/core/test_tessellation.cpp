/*
 * Checks how domes, cones and cap disks are cut into grids, from the point formulas up to complete
 * shapes. The grid point functions are tested first against trigonometry and then serve as the
 * reference for what draw_hemisphere and draw_cone emit. One draw call yields two results that are
 * checked apart: the stream of drawing calls in the recorder, and the list of surface points with
 * their normals and bases. Both have a fixed order, so the tests find a facet by computing its
 * index from row and sector.
 */
#include "core/compile.h"
#include "core/tessellation.h"
#include "recorder.h"
#include "values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

using namespace core;
using rec::Op;

namespace {

// The literal counts below assume a grid of 18: 18 * 18 = 324 facets, sectors of 20 degrees, dome
// rows of 5 degrees. Changing kGrid means working them out again.
constexpr int n = kGrid;
constexpr double kDeg = std::numbers::pi / 180;

// Stream vertices are unscaled because a Scale call precedes them, but recorded points already
// include it. This applies the same stretch to a grid point before it is compared with a recorded
// one.
TVec3d zscaled(TVec3d a, double s)
{
    return {a.x, a.y, a.z * s};
}

// Placement with no turn: scene = start + (x, y, s z).
Placement upright(TVec3d start)
{
    return make_placement(start, {-1, 0, 0}, 0);
}

// Holds both outputs of one draw call. The draw functions append to them, so a test that counts or
// indexes starts with a fresh one.
struct Drawn {
    rec::RecordingSink gl;
    std::vector<TSurfacePoint> points;
};

}  // namespace

TEST(GridPoints, SphereRowsRunFromTheEquatorToThePoleHalfASectorOffTheXAxis)
{
    // The point functions take row, column, number of sectors, number of rows, in that order. The
    // draw functions take rows before sectors, which a square grid would not reveal if swapped.
    const TVec3d first = sphere_point(0, 0, n, n, 2);
    EXPECT_VEC_NEAR(first, (TVec3d{2 * std::cos(10 * kDeg), 2 * std::sin(10 * kDeg), 0}), 1e-15);
    const TVec3d pole = sphere_point(n, 7, n, n, 2);
    EXPECT_VEC_NEAR(pole, (TVec3d{0, 0, 2}), 1e-15);
    // The cosine of the double nearest to a quarter turn is about 6e-17, not 0, so the pole's x
    // keeps a tiny remainder.
    EXPECT_NE(pole.x, 0.0);  // computed by the same formula, not special-cased
    const TVec3d row1 = sphere_point(1, 3, n, n, 1);
    EXPECT_NEAR(row1.z, std::sin(5 * kDeg), 1e-15);
    // Column 3 lies at 10 + 3 * 20 = 70 degrees, and row 1 at 90 / 18 = 5 degrees above the
    // equator.
    EXPECT_NEAR(std::atan2(row1.y, row1.x), 70 * kDeg, 1e-14);
    // Column n_j closes the ring onto column 0.
    EXPECT_VEC_NEAR(sphere_point(4, n, n, n, 1), sphere_point(4, 0, n, n, 1), 1e-15);
}

TEST(GridPoints, ConeRingsStepFromBaseRadiusToTopRadius)
{
    const TVec3d base = cone_point(0, 0, n, n, 5, 3, 12);
    EXPECT_VEC_NEAR(base, (TVec3d{5 * std::cos(10 * kDeg), 5 * std::sin(10 * kDeg), 0}), 1e-14);
    const TVec3d top = cone_point(n, 0, n, n, 5, 3, 12);
    EXPECT_VEC_NEAR(top, (TVec3d{3 * std::cos(10 * kDeg), 3 * std::sin(10 * kDeg), 12}), 1e-14);
    // Row 9 of 18 is halfway up: height 12 / 2 = 6, radius (5 + 3) / 2 = 4.
    const TVec3d middle = cone_point(9, 4, n, n, 5, 3, 12);
    EXPECT_NEAR(middle.z, 6, 1e-14);
    EXPECT_NEAR(std::hypot(middle.x, middle.y), 4, 1e-14);
}

TEST(GridPoints, FlatConeStepsItsRingsEvenly)
{
    // With height 0 the radius must follow the row number; taking it from z / h would give 0 / 0.
    // Halfway from 2 to 4 is 3.
    const TVec3d p = cone_point(9, 0, n, n, 2, 4, 0);
    EXPECT_TRUE(rec::finite(p));
    EXPECT_NEAR(std::hypot(p.x, p.y), 3, 1e-14);
    EXPECT_EQ(p.z, 0);
}

TEST(GridPoints, DiskRingsRunFromTheCentreToTheRim)
{
    EXPECT_EQ(disk_point(0, 5, n, n, 7), (TVec3d{0, 0, 0}));
    const TVec3d rim = disk_point(n, 0, n, n, 7);
    EXPECT_VEC_NEAR(rim, (TVec3d{7 * std::cos(10 * kDeg), 7 * std::sin(10 * kDeg), 0}), 1e-14);
    // Ring 1 of 18 on a disk of radius 9 has radius 9 / 18 = 0.5.
    EXPECT_NEAR(std::hypot(disk_point(1, 2, n, n, 9).x, disk_point(1, 2, n, n, 9).y), 0.5, 1e-15);
}

TEST(Tessellation, SurfacePointCountsFollowTheCaps)
{
    struct Case {
        const char* name;
        bool hemisphere, cap_base, cap_top;
        std::size_t points;
    };
    // A dome gives 1 point for the inner polygon and 324 for its facets, 325 in all. A cone side
    // gives 324. A cap adds its centre and 17 rings of 18, that is 307, so 325 + 307 = 632 and 324
    // + 2 * 307 = 938.
    const Case cases[] = {
        {"hemisphere with cap", true, true, false, 632},
        {"hemisphere without cap", true, false, false, 325},
        {"hemisphere ignores the top flag", true, false, true, 325},
        {"cone with both caps", false, true, true, 938},
        {"cone without caps", false, false, false, 324},
        {"cone with base cap", false, true, false, 631},
        {"cone with top cap", false, false, true, 631},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn d;
        if (c.hemisphere)
            draw_hemisphere(d.gl, d.points, n, n, c.cap_base, 20, 10, upright({}));
        else
            draw_cone(d.gl, d.points, n, n, c.cap_base, 20, 10, 10, c.cap_top, upright({}), n, false);
        EXPECT_EQ(d.points.size(), c.points);
    }
}

TEST(Tessellation, HemisphereRecordsInnerPolygonThenDomeThenCapCentreThenRings)
{
    const TVec3d S{1, 2, 3};
    const double r = 10, h = 5, s = h / r;
    Drawn d;
    draw_hemisphere(d.gl, d.points, n, n, true, r, h, upright(S));
    ASSERT_EQ(d.points.size(), 632u);
    auto P = [&](int i, int j) { return sphere_point(i, j, n, n, r); };

    const TSurfacePoint& inner = d.points[0];
    // The polygon round the pole is represented by the middle of one edge of row 1, not by the
    // pole.
    EXPECT_VEC_NEAR(inner.pos, (S + zscaled((P(1, 1) + P(1, 2)) / 2, s)), 1e-5);
    EXPECT_EQ(inner.base, inner.pos);
    EXPECT_VEC_NEAR(inner.normal, (TVec3d{0, 0, 1}), 1e-6);

    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            // Index 0 is the polygon, so the facets start at 1. Each is represented by the
            // midpoint of its diagonal, scaled like the drawn surface.
            const TSurfacePoint& p = d.points[1 + i * n + j];
            SCOPED_TRACE(testing::Message() << "dome " << i << "," << j);
            EXPECT_VEC_NEAR(p.pos, (S + zscaled((P(i, j) + P(i + 1, j + 1)) / 2, s)), 1e-5);
            EXPECT_EQ(p.base, p.pos);
        }

    // The cap follows the 1 + 324 dome points. Its centre is the base of all its ring points,
    // while points on the curved surface are their own base.
    const TSurfacePoint& centre = d.points[325];
    EXPECT_EQ(centre.pos, S);
    EXPECT_EQ(centre.base, S);
    EXPECT_VEC_NEAR(centre.normal, (TVec3d{0, 0, -1}), 1e-7);
    // Rings run from 1 to 17: ring 0 is the centre recorded above, and the rim, ring 18, is left
    // out. The last index is 326 + 16 * 18 + 17 = 631.
    for (int i = 1; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const TSurfacePoint& p = d.points[326 + (i - 1) * n + j];
            SCOPED_TRACE(testing::Message() << "ring " << i << "," << j);
            EXPECT_VEC_NEAR(p.pos, (S + disk_point(i, j, n, n, r)), 1e-5);
            EXPECT_EQ(p.base, S);
            EXPECT_EQ(p.normal, centre.normal);
        }
}

TEST(Tessellation, ConeRecordsSideThenBaseCapThenTopCapAlongItsAxis)
{
    // A tilted truncated cone: start (1, 2, 3), axis (3, -4, 12) of length 13.
    const TVec3d S{1, 2, 3}, v{3, -4, 12}, dir{3.0 / 13, -4.0 / 13, 12.0 / 13};
    // The tilt makes the placement count: the shape is built along z, then turned and moved so
    // that its axis runs from S along v.
    const AxisRotation rot = axis_rotation(v);
    Drawn d;
    draw_cone(d.gl, d.points, n, n, true, 5, 3, rot.length, true, make_placement(S, rot.axis, rot.angle), n, false);
    ASSERT_EQ(d.points.size(), 938u);

    // Indices 0 to 323 are the side, 324 is the base centre, 325 to 630 its rings, 631 the top
    // centre and 632 to 937 its rings.
    for (int k = 0; k < 324; ++k) EXPECT_EQ(d.points[k].base, d.points[k].pos) << k;

    const TSurfacePoint& base = d.points[324];
    EXPECT_EQ(base.pos, S);
    EXPECT_EQ(base.base, S);
    // The base cap faces away from the body, against the axis; the top cap faces along it.
    EXPECT_VEC_NEAR(base.normal, -dir, 1e-6);
    for (int k = 325; k < 631; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(d.points[k].base, S);
        EXPECT_EQ(d.points[k].normal, base.normal);
        EXPECT_NEAR(dot(d.points[k].pos - S, dir), 0, 1e-5);  // in the base plane
    }
    // First ring point: ring 1 of 18 at sector 0.
    EXPECT_NEAR(length(d.points[325].pos - S), 5.0 / 18, 1e-6);

    const TSurfacePoint& top = d.points[631];
    EXPECT_VEC_NEAR(top.pos, S + v, 2e-5);
    EXPECT_EQ(top.base, top.pos);
    EXPECT_VEC_NEAR(top.normal, dir, 1e-6);
    for (int k = 632; k < 938; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(d.points[k].base, top.pos);
        EXPECT_EQ(d.points[k].normal, top.normal);
        EXPECT_NEAR(dot(d.points[k].pos - top.pos, dir), 0, 1e-5);
    }
    EXPECT_NEAR(length(d.points[632].pos - top.pos), 3.0 / 18, 1e-6);
    // The last point lies on ring 17, so its radius is 3 * 17 / 18, about 2.83, and not the full
    // 3.
    EXPECT_NEAR(length(d.points[937].pos - top.pos), 3.0 * 17 / 18, 1e-5);
}

TEST(Tessellation, HemisphereStreamIsScaledPolygonThenOneQuadPerFacetThenCap)
{
    const double r = 10, h = 4;
    Drawn d;
    draw_hemisphere(d.gl, d.points, n, n, true, r, h, upright({}));
    const rec::Stream& s = d.gl.immediate;
    auto P = [&](int i, int j) { return sphere_point(i, j, n, n, r); };

    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[0].op, Op::Scale);
    EXPECT_EQ(s[0].a[2], h / r);
    EXPECT_EQ(rec::count(s, Op::Colour), 0u) << "a shape is drawn in the colour set before it";
    EXPECT_EQ(s[1].op, Op::Normal);  // the polygon's normal comes before its begin
    EXPECT_GT(s[1].a[2], 0);

    const auto prims = rec::primitives(s);
    // One polygon, 324 dome quads and 324 cap quads. The cap draws more quads than it records
    // points, since its innermost ring of quads shares one centre point.
    ASSERT_EQ(prims.size(), 1u + 324 + 324);
    EXPECT_EQ(prims[0].mode, Primitive::Polygon);
    const auto ring = prims[0].vertices();
    // Columns 0 to 18 give 19 vertices. The last repeats the first up to rounding, which is why
    // the two are compared with a tolerance.
    ASSERT_EQ(ring.size(), 19u);
    EXPECT_EQ(ring.front(), P(1, 0));
    EXPECT_EQ(ring[1], P(1, 1));
    EXPECT_EQ(ring.back(), P(1, n));
    EXPECT_VEC_NEAR(ring.back(), ring.front(), 1e-14);

    for (int q = 1; q < 649; ++q) {
        SCOPED_TRACE(q);
        EXPECT_EQ(prims[q].mode, Primitive::Quads);
        // The body is one normal and four vertices, so a facet is shaded flat.
        ASSERT_EQ(prims[q].body.size(), 5u);
        EXPECT_EQ(prims[q].body[0].op, Op::Normal);
    }
    for (int i : {0, 7, n - 1})
        for (int j : {0, 11, n - 1}) {
            SCOPED_TRACE(testing::Message() << "dome quad " << i << "," << j);
            const auto v = prims[1 + i * n + j].vertices();
            EXPECT_EQ(v[0], P(i, j));
            EXPECT_EQ(v[1], P(i + 1, j));
            EXPECT_EQ(v[2], P(i + 1, j + 1));
            EXPECT_EQ(v[3], P(i, j + 1));
        }

    // The scale is undone right after the dome, before the cap.
    const auto scales = rec::only(s, Op::Scale);
    ASSERT_EQ(scales.size(), 2u);
    EXPECT_EQ(scales[1].a[2], r / h);
    // The search skips s[0], itself a Scale. What precedes the undoing is the polygon and the 324
    // dome quads, 325 primitives; a cap drawn any earlier would be stretched too.
    const auto undo = std::find(s.begin() + 1, s.end(), scales[1]);
    EXPECT_EQ(rec::primitives(rec::Stream(s.begin(), undo)).size(), 325u);
}

TEST(Tessellation, EveryGridVertexIsDrawnToTheBitAsItsPointFunctionGivesIt)
{
    // Grids of the full and the lighter form, square and not, with radii whose points double
    // arithmetic would round otherwise. Quads of a grid follow each other row by row from first.
    struct Case {
        const char* name;
        bool hemisphere;
        int rows, sectors;
        // Index of the grid's first quad among the primitives: 1 for a dome, after its polygon,
        // and 1 + 324 for its cap; 0, 324 and 648 for a cone's side, base cap and top cap.
        std::size_t first;
        std::function<TVec3d(int i, int j)> point;
    };
    const double r = 12.7, r_top = 3.1, h = 19.3;
    // The order of the cases matters. The coarse grids come after the full ones and the full cone
    // side comes back last, so sector angles left over from a grid of another size would show up
    // as wrong vertices.
    const Case cases[] = {
        {"dome", true, n, n, 1, [&](int i, int j) { return sphere_point(i, j, n, n, r); }},
        {"dome cap", true, n, n, 1 + n * n, [&](int i, int j) { return disk_point(i, j, n, n, r); }},
        {"lighter dome", true, 9, n, 1, [&](int i, int j) { return sphere_point(i, j, n, 9, r); }},
        {"cone side", false, n, n, 0, [&](int i, int j) { return cone_point(i, j, n, n, r, r_top, h); }},
        {"base cap", false, n, n, n * n, [&](int i, int j) { return disk_point(i, j, n, n, r); }},
        {"top cap", false, n, n, 2 * n * n, [&](int i, int j) { return disk_point(i, j, n, n, r_top); }},
        {"lighter cone side", false, 1, n, 0, [&](int i, int j) { return cone_point(i, j, n, 1, r, r_top, h); }},
        // Grids of other sizes, drawn after the full ones: each takes its own sector angles.
        {"coarse cone side", false, 1, 6, 0, [&](int i, int j) { return cone_point(i, j, 6, 1, r, r_top, h); }},
        {"coarse dome", true, 3, 6, 1, [&](int i, int j) { return sphere_point(i, j, 6, 3, r); }},
        {"cone side again", false, n, n, 0, [&](int i, int j) { return cone_point(i, j, n, n, r, r_top, h); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn d;
        if (c.hemisphere)
            draw_hemisphere(d.gl, d.points, c.rows, c.sectors, true, r, h, upright({}));
        else
            draw_cone(d.gl, d.points, c.rows, c.sectors, true, r, r_top, h, true, upright({}), n, false);
        const auto prims = rec::primitives(d.gl.immediate);
        ASSERT_GE(prims.size(), c.first + static_cast<std::size_t>(c.rows * c.sectors));
        for (int i = 0; i < c.rows; ++i)
            for (int j = 0; j < c.sectors; ++j) {
                SCOPED_TRACE(testing::Message() << "quad " << i << "," << j);
                const auto v = prims[c.first + static_cast<std::size_t>(i * c.sectors + j)].vertices();
                ASSERT_EQ(v.size(), 4u);
                // Vertices run from the lower left up one column and back down the next, and are
                // compared without tolerance because neighbouring quads must share their corners
                // to the bit.
                EXPECT_EQ(v[0], c.point(i, j));
                EXPECT_EQ(v[1], c.point(i + 1, j));
                EXPECT_EQ(v[2], c.point(i + 1, j + 1));
                EXPECT_EQ(v[3], c.point(i, j + 1));
            }
    }
}

TEST(Tessellation, DomeNormalsForOpenGLLieCloseToTheRadius)
{
    const double r = 10;
    Drawn d;
    // Equal radius and height make the scale 1, so the dome is a true half sphere whose normals
    // should point along the radius.
    draw_hemisphere(d.gl, d.points, n, n, false, r, r, upright({}));
    const auto prims = rec::primitives(d.gl.immediate);
    for (int q = 1; q < 325; ++q) {
        const auto& nc = prims[q].body[0];
        const TVec3d gl{nc.a[0], nc.a[1], nc.a[2]};
        const auto v = prims[q].vertices();
        const TVec3d m = (v[0] + v[2]) / 2;
        // Dividing by both lengths leaves the cosine of the angle between them, so a normal of any
        // length passes. Above 0.99 means within about 8 degrees.
        EXPECT_GT(dot(gl, m) / (length(gl) * length(m)), 0.99) << q;
    }
}

TEST(Tessellation, ConeStreamIsSideThenBaseCapThenLiftedTopCap)
{
    // 12.5 is exact as a float, so the casts below lose nothing.
    const double h = 12.5;
    Drawn d;
    draw_cone(d.gl, d.points, n, n, true, 5, 3, h, true, upright({}), n, false);
    const rec::Stream& s = d.gl.immediate;
    EXPECT_EQ(s.front().op, Op::Begin);
    EXPECT_EQ(rec::count(s, Op::Colour), 0u) << "a shape is drawn in the colour set before it";
    EXPECT_EQ(rec::count(s, Op::Scale), 0u);
    const auto prims = rec::primitives(s);
    ASSERT_EQ(prims.size(), 972u);
    auto K = [&](int i, int j) { return cone_point(i, j, n, n, 5, 3, h); };
    // Row 2, sector 5 of the side, which starts at primitive 0.
    const auto side = prims[2 * n + 5].vertices();
    EXPECT_EQ(side[0], K(2, 5));
    EXPECT_EQ(side[1], K(3, 5));
    EXPECT_EQ(side[2], K(3, 6));
    EXPECT_EQ(side[3], K(2, 6));

    // Top cap is drawn at z = 0 between a lift by h and its undoing.
    const auto translates = rec::only(s, Op::Translate);
    ASSERT_EQ(translates.size(), 2u);
    EXPECT_EQ(translates[0].a[2], static_cast<float>(h));
    EXPECT_EQ(translates[1].a[2], -static_cast<float>(h));
    EXPECT_EQ(s.back(), translates[1]);
    // Side and base cap come before the lift: 324 + 324 = 648.
    const auto before_lift = rec::primitives(rec::Stream(s.begin(), std::find(s.begin(), s.end(), translates[0])));
    EXPECT_EQ(before_lift.size(), 648u);

    for (std::size_t q = 324; q < prims.size(); ++q) {
        SCOPED_TRACE(q);
        EXPECT_EQ(prims[q].body[0], rec::normal(0, 0, 1));  // every cap quad, the base cap included
        for (const TVec3d& v : prims[q].vertices()) EXPECT_EQ(v.z, 0);
    }
    // Innermost cap quads start and end at the centre.
    const auto inner = prims[324 + 3].vertices();
    // On ring 0 the first and last corners both fall on the centre, so the quad is really a
    // triangle with two distinct outer corners.
    EXPECT_EQ(inner[0], (TVec3d{0, 0, 0}));
    EXPECT_EQ(inner[3], (TVec3d{0, 0, 0}));
    EXPECT_NE(inner[1], inner[2]);
}

TEST(Tessellation, CylinderSideNormalsAreHorizontalAndOutward)
{
    Drawn d;
    // Without caps the list holds the side alone, so the loop needs no index range.
    draw_cone(d.gl, d.points, n, n, false, 4, 4, 10, false, upright({}), n, false);
    for (const TSurfacePoint& p : d.points) {
        EXPECT_NEAR(p.normal.z, 0, 1e-7);
        EXPECT_NEAR(length(p.normal), 1, 1e-12);
        EXPECT_GT(dot(p.normal, {p.pos.x, p.pos.y, 0}), 0);
    }
}

TEST(Tessellation, DomeNormalsFollowTheScaledSurfaceEvenAtThePole)
{
    // A half ellipsoid (h != r): a recorded normal is perpendicular to its facet once the facet is scaled.
    const double r = 10, h = 25, s = h / r;
    Drawn d;
    draw_hemisphere(d.gl, d.points, n, n, false, r, h, upright({}));
    auto P = [&](int i, int j) { return zscaled(sphere_point(i, j, n, n, r), s); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            SCOPED_TRACE(testing::Message() << i << "," << j);
            const TSurfacePoint& p = d.points[1 + i * n + j];
            ASSERT_TRUE(rec::finite(p.normal));
            EXPECT_NEAR(length(p.normal), 1, 1e-12);
            EXPECT_GT(dot(p.normal, p.pos), 0);  // outward
            if (i < n - 1) {                     // the last row's upper edge has collapsed to the pole
                const TVec3d e1 = P(i + 1, j) - P(i, j), e2 = P(i + 1, j) - P(i + 1, j + 1);
                // Dividing by the edge length gives the cosine between normal and edge, so one
                // tolerance suits facets of different sizes.
                EXPECT_NEAR(dot(p.normal, e1) / length(e1), 0, 1e-5);
                EXPECT_NEAR(dot(p.normal, e2) / length(e2), 0, 1e-5);
            }
        }
    // Sphere normals would not match: the scaled normal leans further from the axis.
    const TVec3d sphere_n = cross(sphere_point(5, 0, n, n, r) - sphere_point(4, 0, n, n, r),
                                  sphere_point(5, 0, n, n, r) - sphere_point(5, 1, n, n, r));
    // Row 4, sector 0 has index 1 + 4 * 18. Its normal's z is about 0.38 on the sphere and about
    // 0.16 once z is stretched 2.5 times.
    EXPECT_LT(d.points[1 + 4 * n].normal.z, sphere_n.z / length(sphere_n) - 0.1);
}

TEST(Tessellation, ConeWithPointedTopKeepsFiniteOutwardNormals)
{
    Drawn d;
    draw_cone(d.gl, d.points, n, n, true, 6, 0, 9, true, upright({}), n, false);
    // The top cap has radius 0 here but still records its 307 points, so the indices stay the same
    // as for a truncated cone.
    ASSERT_EQ(d.points.size(), 938u);
    EXPECT_TRUE(rec::all_finite(d.points));
    for (int k = 0; k < 324; ++k) {
        SCOPED_TRACE(k);
        const TSurfacePoint& p = d.points[k];
        EXPECT_NEAR(length(p.normal), 1, 1e-12);
        EXPECT_GT(dot(p.normal, {p.pos.x, p.pos.y, 0}), 0);
        EXPECT_GT(p.normal.z, 0);
    }
    // The last row's normals agree with the rows below: the slant of the side.
    EXPECT_NEAR(d.points[(n - 1) * n].normal.z, d.points[0].normal.z, 1e-3);
    const auto prims = rec::primitives(d.gl.immediate);
    for (int j = 0; j < n; ++j) {
        const auto& gl = prims[(n - 1) * n + j].body[0];
        // A sum of absolute values above 0 rules out a zero normal, which could not be brought to
        // unit length for lighting.
        EXPECT_GT(std::fabs(gl.a[0]) + std::fabs(gl.a[1]) + std::fabs(gl.a[2]), 0) << j;
    }
}

// The stretch h / r has no value for radius 0, so the whole shape is left out, even the cap that
// was asked for.
TEST(Tessellation, HemisphereOfRadiusZeroDrawsAndRecordsNothing)
{
    Drawn d;
    draw_hemisphere(d.gl, d.points, n, n, true, 0, 10, upright({}));
    EXPECT_TRUE(d.gl.immediate.empty());
    EXPECT_TRUE(d.points.empty());
}

TEST(Tessellation, DegenerateConesStayFinite)
{
    struct Case {
        const char* name;
        double r_base, r_top, h;
    };
    // A pointed base collapses the first row instead of the last, and with no radius at all the
    // side facets have no area. The point count must still be 938, as for any cone with both caps.
    const Case cases[] = {
        {"pointed base", 0, 5, 8},
        {"no radius at all", 0, 0, 8},
        {"negative radii", -3, -5, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn d;
        draw_cone(d.gl, d.points, n, n, true, c.r_base, c.r_top, c.h, true, upright({1, 1, 1}), n, false);
        // The recorder itself fails the test on a non-finite argument in the stream.
        EXPECT_EQ(d.points.size(), 938u);
        EXPECT_TRUE(rec::all_finite(d.points));
    }
}
