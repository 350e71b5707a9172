#include "core/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace core;

namespace {

void expect_vec4(TVec4f v, float x, float y, float z, float w, float tol = 1e-6f)
{
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
    EXPECT_NEAR(v.w, w, tol);
}

}  // namespace

TEST(Geometry, CrossProductIsRightHandedAndAntisymmetric)
{
    const TVec3f xy = vec_cross({1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(xy.x, 0.0f);
    EXPECT_EQ(xy.y, 0.0f);
    EXPECT_EQ(xy.z, 1.0f);
    const TVec3f yx = vec_cross({0, 1, 0}, {1, 0, 0});
    EXPECT_EQ(yx.z, -1.0f);
    const TVec3f a{1, 2, 3}, b{-4, 5, 0.5f};
    const TVec3f ab = vec_cross(a, b), ba = vec_cross(b, a);
    EXPECT_FLOAT_EQ(ab.x, 2 * 0.5f - 3 * 5);
    EXPECT_FLOAT_EQ(ab.y, 3 * -4 - 1 * 0.5f);
    EXPECT_FLOAT_EQ(ab.z, 1 * 5 - 2 * -4);
    EXPECT_EQ(ba.x, -ab.x);
    EXPECT_EQ(ba.y, -ab.y);
    EXPECT_EQ(ba.z, -ab.z);
}

TEST(Geometry, CrossProductRoundsOnlyTheResult)
{
    // Each product is exact in double; in float a.y*b.z would lose the low bit before the difference.
    const float big = 16777215.0f;  // 2^24 - 1
    const TVec3f c = vec_cross({0, big, 1}, {0, big, 1});
    EXPECT_EQ(c.x, 0.0f);
    const TVec3f d = vec_cross({0, big, big - 2}, {0, big + 1, big});
    EXPECT_EQ(d.x, static_cast<float>(double(big) * big - double(big - 2) * (big + 1)));
}

TEST(Geometry, SubtractIsComponentwise)
{
    const TVec3f d = vec_subtract({1, 2, 3}, {0.5f, -2, 3});
    EXPECT_EQ(d.x, 0.5f);
    EXPECT_EQ(d.y, 4.0f);
    EXPECT_EQ(d.z, 0.0f);
}

TEST(Geometry, TransformWithTheIdentityKeepsAllFourComponents)
{
    TMatrix4f id;
    for (int i = 0; i < 4; ++i) id(i, i) = 1;
    const TVec4f v{1.5f, -2.25f, 3e7f, 0.5f};
    const TVec4f r = vec_transform(v, id);
    EXPECT_EQ(r.x, v.x);
    EXPECT_EQ(r.y, v.y);
    EXPECT_EQ(r.z, v.z);
    EXPECT_EQ(r.w, v.w);
}

TEST(Geometry, TransformTreatsTheVectorAsARowAndTheFourthRowAsTranslation)
{
    TMatrix4f m;
    m(0, 0) = 1, m(1, 1) = 1, m(2, 2) = 1, m(3, 3) = 1;
    m(3, 0) = 10, m(3, 1) = 20, m(3, 2) = 30;  // translation row
    m(0, 1) = 2;                               // x feeds y
    expect_vec4(vec_transform({1, 1, 1, 1}, m), 11, 23, 31, 1);
    expect_vec4(vec_transform({1, 1, 1, 0}, m), 1, 3, 1, 0);
}

TEST(Geometry, RotationMatrixAtAngleZeroIsTheIdentity)
{
    const TMatrix4f m = rotation_matrix({0.6f, 0, 0.8f}, 0);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(m(r, c), r == c ? 1.0f : 0.0f, 1e-7f) << r << "," << c;
}

TEST(Geometry, RotationMatrixTurnsRowVectorsRightHanded)
{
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
        expect_vec4(vec_transform(c.in, rotation_matrix(c.axis, c.angle)), c.out.x, c.out.y, c.out.z, c.out.w);
    }
}

TEST(Geometry, RotationMatrixFollowsTheTable)
{
    const float x = 0.48f, y = 0.6f, z = 0.64f;  // length 1 up to float rounding
    const float a = 0.7f;
    const double s = std::sin(double(a)), c = std::cos(double(a)), t = 1 - c;
    const TMatrix4f m = rotation_matrix({x, y, z}, a);
    const double expected[4][4] = {
        {x * x + c * (1 - x * x), x * y * t + s * z, x * z * t - s * y, 0},
        {x * y * t - s * z, y * y + c * (1 - y * y), y * z * t + s * x, 0},
        {x * z * t + s * y, y * z * t - s * x, z * z + c * (1 - z * z), 0},
        {0, 0, 0, 1},
    };
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) EXPECT_NEAR(m(r, col), expected[r][col], 1e-6) << r << "," << col;
}
