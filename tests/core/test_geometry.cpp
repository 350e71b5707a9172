// The single-precision vector helpers and the rotation matrix, by what they must satisfy.
#include "core/Geometry.h"
#include "values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

using namespace core;

TEST(Geometry, CrossProductIsRightHandedAntisymmetricAndPerpendicular)
{
    EXPECT_VEC_NEAR(vec_cross({1, 0, 0}, {0, 1, 0}), (TVec3f{0, 0, 1}), 0);
    EXPECT_VEC_NEAR(vec_cross({0, 1, 0}, {0, 0, 1}), (TVec3f{1, 0, 0}), 0);
    EXPECT_VEC_NEAR(vec_cross({0, 0, 1}, {1, 0, 0}), (TVec3f{0, 1, 0}), 0);
    // The last pair is parallel, so its product is the zero vector and Lagrange's identity reads 0
    // = 12 * 3 - 6 * 6.
    const TVec3f pairs[][2] = {{{1, 2, 3}, {-4, 5, 0.5f}}, {{0.3f, -7, 2}, {6, 1, -1.5f}}, {{2, 2, 2}, {1, 1, 1}}};
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(testing::PrintToString(a) + " x " + testing::PrintToString(b));
        const TVec3d ab = widen(vec_cross(a, b)), A = widen(a), B = widen(b);
        // Swapping the operands must flip every sign exactly, so the tolerance is 0.
        EXPECT_VEC_NEAR(vec_cross(b, a), (TVec3f{-float(ab.x), -float(ab.y), -float(ab.z)}), 0);
        EXPECT_NEAR(dot(ab, A), 0, 1e-4);
        EXPECT_NEAR(dot(ab, B), 0, 1e-4);
        // Lagrange's identity: |a x b|^2 = |a|^2 |b|^2 - (a . b)^2.
        EXPECT_NEAR(dot(ab, ab), dot(A, A) * dot(B, B) - dot(A, B) * dot(A, B), 1e-3);
    }
}

TEST(Geometry, CrossProductRoundsOnlyTheResult)
{
    // Each product is exact in double; in float a.y*b.z would lose the low bit before the difference.
    const float big = 16777215.0f;  // 2^24 - 1
    // Both vectors are equal, so x is big * 1 - 1 * big and has to cancel to exactly 0.
    const TVec3f c = vec_cross({0, big, 1}, {0, big, 1});
    EXPECT_EQ(c.x, 0.0f);
    const TVec3f d = vec_cross({0, big, big - 2}, {0, big + 1, big});
    // The exact difference is big + 2 = 16777217, which a float cannot hold; a single rounding at
    // the end gives 16777216 on both sides.
    EXPECT_EQ(d.x, static_cast<float>(double(big) * big - double(big - 2) * (big + 1)));
}

TEST(Geometry, SubtractIsComponentwise)
{
    EXPECT_VEC_NEAR(vec_subtract({1, 2, 3}, {0.5f, -2, 3}), (TVec3f{0.5f, 4, 0}), 0);
}

TEST(Geometry, TransformWithTheIdentityKeepsAllFourComponents)
{
    // Only the diagonal is set here, so the test counts on a new matrix being all zeros.
    TMatrix4f id;
    for (int i = 0; i < 4; ++i) id(i, i) = 1;
    // The w of 0.5 has to come back as 0.5: the transform does not divide by it.
    const TVec4f v{1.5f, -2.25f, 3e7f, 0.5f};
    EXPECT_VEC_NEAR(vec_transform(v, id), v, 0);
}

TEST(Geometry, TransformTreatsTheVectorAsARowAndTheFourthRowAsTranslation)
{
    TMatrix4f m;
    m(0, 0) = 1, m(1, 1) = 1, m(2, 2) = 1, m(3, 3) = 1;
    m(3, 0) = 10, m(3, 1) = 20, m(3, 2) = 30;  // translation row
    m(0, 1) = 2;                               // x feeds y
    // For y the three contributions are 1 * 2 from x, 1 from y itself and 20 from the translation
    // row, 23 in all.
    EXPECT_VEC_NEAR(vec_transform({1, 1, 1, 1}, m), (TVec4f{11, 23, 31, 1}), 1e-6);
    // With w = 0 the fourth row contributes nothing, so a direction is turned or sheared but not
    // moved: y is 2 + 1 = 3.
    EXPECT_VEC_NEAR(vec_transform({1, 1, 1, 0}, m), (TVec4f{1, 3, 1, 0}), 1e-6);
}

TEST(Geometry, RotationMatrixAtAngleZeroIsTheIdentity)
{
    const TMatrix4f m = rotation_matrix({0.6f, 0, 0.8f}, 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m(r, c), r == c ? 1.0f : 0.0f, 1e-7f) << r << "," << c;
}

TEST(Geometry, RotationMatrixTurnsRowVectorsRightHanded)
{
    // Half of pi is rounded to float, so components that should be 0 come out tiny instead; the
    // 1e-6 tolerance below allows for that.
    const float half_pi = static_cast<float>(std::numbers::pi / 2);
    const float pi = static_cast<float>(std::numbers::pi);
    struct Case {
        const char* name;
        TVec3f axis;
        float angle;
        TVec4f in, out;
    };
    const Case cases[] = {
        {"x onto y about z", {0, 0, 1}, half_pi, {1, 0, 0, 1}, {0, 1, 0, 1}},
        {"y onto z about x", {1, 0, 0}, half_pi, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"z onto x about y", {0, 1, 0}, half_pi, {0, 0, 1, 1}, {1, 0, 0, 1}},
        {"z onto -z about x by pi", {1, 0, 0}, pi, {0, 0, 1, 1}, {0, 0, -1, 1}},
        {"a point on the axis stays", {0.6f, 0.8f, 0}, 1.234f, {3, 4, 0, 1}, {3, 4, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_VEC_NEAR(vec_transform(c.in, rotation_matrix(c.axis, c.angle)), c.out, 1e-6);
    }
}

TEST(Geometry, RotationMatrixIsAProperRotationThatKeepsItsAxisAndTurnsAsAnIndependentTurnDoes)
{
    // Axes of length 1, as the caller scales them; angles over a whole turn either way.
    const TVec3d axes[] = {{0.48, 0.6, 0.64}, {0, 0, 1}, {1, 0, 0}, {-0.6, 0, 0.8}, {1, -2, 2}, {-3, -4, 12}};
    const float angles[] = {0.7f, -2.9f, 3.1f, 1e-3f, 6.0f};
    for (const TVec3d& raw : axes)
        for (const float angle : angles) {
            SCOPED_TRACE(testing::PrintToString(raw) + " by " + std::to_string(angle));
            // Some raw axes are not of length 1, such as (1, -2, 2) with length 3 and (-3, -4, 12)
            // with length 13. The checks below use this rounded float axis, not the raw one, so
            // that both ways of turning start from the same axis.
            const TVec3f axis = narrow(raw / length(raw));
            const TMatrix4f m = rotation_matrix(axis, angle);

            // The turning part is orthonormal with determinant +1 (no reflection, no scaling), and
            // the matrix neither translates nor projects.
            const auto row = [&m](int r) { return TVec3d{m(r, 0), m(r, 1), m(r, 2)}; };
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) EXPECT_NEAR(dot(row(r), row(c)), r == c ? 1 : 0, 2e-6) << r << "," << c;
            // The triple product of the rows is the determinant. A mirror image also has
            // orthonormal rows and would pass the check above, but gives -1 here.
            EXPECT_NEAR(dot(row(0), cross(row(1), row(2))), 1, 2e-6);
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(m(3, i), 0.0f);
                EXPECT_EQ(m(i, 3), 0.0f);
            }
            EXPECT_EQ(m(3, 3), 1.0f);

            // The axis stays put, and every other direction turns as Rodrigues' formula turns it.
            EXPECT_VEC_NEAR(vec_transform({axis.x, axis.y, axis.z, 1}, m), (TVec4f{axis.x, axis.y, axis.z, 1}), 1e-6);
            const double degrees = double(angle) * 180 / std::numbers::pi;
            // The transform is linear, so agreeing on the three unit directions means agreeing on
            // every direction, within the tolerance.
            for (const TVec3d& e : {TVec3d{1, 0, 0}, TVec3d{0, 1, 0}, TVec3d{0, 0, 1}}) {
                const TVec4f got = vec_transform({float(e.x), float(e.y), float(e.z), 0}, m);
                EXPECT_VEC_NEAR((TVec3d{got.x, got.y, got.z}), support::turned(e, widen(axis), degrees), 2e-6);
            }
        }
}

TEST(BoundingSphere, HoldsEveryPointFromTheCentreOfTheirBox)
{
    struct Case {
        const char* name;
        std::vector<TVec3d> points;
        TVec3d centre;
        double radius;  // before the room to spare
    };
    // In the second case the box runs from 0 to 10, so the centre is 5 and the radius 5. The mean
    // would be about 3.67 and would need a radius of about 6.33 to reach the last point.
    const Case cases[] = {
        {"one point", {{1, 2, 3}}, {1, 2, 3}, 0},
        {"the box's centre, not the mean", {{0, 0, 0}, {1, 0, 0}, {10, 0, 0}}, {5, 0, 0}, 5},
        {"the farthest corner", {{-1, -1, -1}, {1, 1, 1}, {0.5, 0, 0}}, {0, 0, 0}, std::sqrt(3.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The points arrive through a visitor that calls f once for each. It changes nothing, so
        // running it again yields the same points in the same order.
        const Sphere s = bounding_sphere([&c](const auto& f) {
            for (const TVec3d& p : c.points) f(p);
        });
        EXPECT_EQ(s.centre, c.centre);
        // The radius must be strictly larger than the exact one, even for a single point, yet by
        // very little: for a radius of 5 the limit is 5 + 6e-8.
        EXPECT_GT(s.radius, c.radius);
        EXPECT_LT(s.radius, c.radius * (1 + 1e-8) + 1e-8);
    }
    // A negative radius marks the empty case, which keeps it apart from the small positive radius
    // of a single point.
    EXPECT_LT(bounding_sphere([](const auto&) {}).radius, 0) << "no points";
    // Comparisons with NaN are false, so a plain search for the farthest point could pass over the
    // second point; the infinite radius shows that it was noticed.
    const Sphere nan = bounding_sphere([](const auto& f) { f(TVec3d{0, 0, 0}), f(TVec3d{NAN, 1, 1}); });
    EXPECT_EQ(nan.radius, INFINITY) << "a point that is not finite may be anywhere";
}

TEST(GlRotation, TurnsRightHandedInDegreesAndComposesAsTheMatrixStackDoes)
{
    Affine3d quarter;
    ASSERT_TRUE(gl_rotation(90, 0, 0, 2, quarter)) << "the axis is normalised";
    EXPECT_VEC_NEAR(quarter({1, 0, 0}), (TVec3d{0, 1, 0}), 1e-15);
    Affine3d shift;
    // Only t is set, so this relies on a new Affine3d being the identity.
    shift.t = {5, 0, 0};
    // Turned first, then shifted: what translate after rotate on the stack does to a vertex.
    EXPECT_VEC_NEAR((shift * quarter)({1, 0, 0}), (TVec3d{5, 1, 0}), 1e-15);
    // Here the shift acts first: (1, 0, 0) moves to (6, 0, 0) and the quarter turn carries that to
    // (0, 6, 0).
    EXPECT_VEC_NEAR((quarter * shift)({1, 0, 0}), (TVec3d{0, 6, 0}), 1e-14);
    Affine3d untouched;
    EXPECT_FALSE(gl_rotation(30, 0, 0, 0, untouched)) << "glRotate leaves the matrix as it is";
    EXPECT_FALSE(gl_rotation(30, NAN, 0, 1, untouched));
}
