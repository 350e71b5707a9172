// The scene geometry computes in extended precision and holds only its named results as doubles.
// These tables pin the last bits against long double references of the formulas. Every row is one
// whose result in plain double arithmetic differs (each row checks that of itself), so a formula
// reverted to double, or the cone's ring radius evaluated in another order, fails here.
#include "core/projection.h"
#include "core/readouts.h"
#include "core/tessellation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace core;

namespace {

// The formulas, evaluated in R (long double is the program's arithmetic, double the fault) and
// held as doubles where the program holds them.

template <typename R>
double polar_angle_in(double a, double b)
{
    if (a == 0)
        return b > 0 ? 90 : -90;
    const double t = static_cast<double>(std::atan(R(b) / a) * (180 / std::numbers::pi_v<R>));
    return a < 0 ? static_cast<double>(R(t) + 180) : t;
}

template <typename R>
TVec3d view_in(const Camera& c, TVec3d p)
{
    const R rad = std::numbers::pi_v<R> / 180;
    // Each named result is held as a double, whatever R computes it in.
    const auto m1 = static_cast<double>(std::sqrt(R(p.y) * p.y + R(p.z) * p.z));
    const auto t1 = static_cast<double>(R(polar_angle_in<R>(p.y, p.z)) + c.angle_x);
    const auto z1 = static_cast<double>(m1 * std::sin(t1 * rad)), y1 = static_cast<double>(m1 * std::cos(t1 * rad));
    const auto m2 = static_cast<double>(std::sqrt(R(p.x) * p.x + R(z1) * z1));
    const auto t2 = static_cast<double>(R(polar_angle_in<R>(z1, p.x)) + c.angle_y);
    return {static_cast<double>(m2 * std::sin(t2 * rad) + c.shift_x), static_cast<double>(R(y1) + c.shift_y),
            static_cast<double>(m2 * std::cos(t2 * rad) + c.shift_z)};
}

// The factor is the same either way (kFocal is an extended constant); only the product differs.
template <typename R>
Offset label_in(TVec3d v, std::int32_t vp_h)
{
    const auto factor = static_cast<double>(std::fabs((kFocal / v.z) * vp_h));
    return {static_cast<std::int32_t>(std::nearbyint(R(v.x) * factor)),
            static_cast<std::int32_t>(std::nearbyint(R(v.y) * factor))};
}

template <typename R>
double sector_in(int j, int n_j)
{
    return static_cast<double>(2 * std::numbers::pi_v<R> * (j + R(0.5)) / n_j);
}

template <typename R>
TVec3d sphere_in(int i, int j, int n_j, int n_i, double r)
{
    const double phi = static_cast<double>(R(i) / n_i * (std::numbers::pi_v<R> / 2));
    const R theta = sector_in<R>(j, n_j);
    return {static_cast<double>(R(r) * std::cos(R(phi)) * std::cos(theta)),
            static_cast<double>(R(r) * std::cos(R(phi)) * std::sin(theta)),
            static_cast<double>(R(r) * std::sin(R(phi)))};
}

enum class RingOrder { Stated, SlopeFirst };  // r_base + ((r_top - r_base) z) / h, or z / h taken first

template <typename R, RingOrder order = RingOrder::Stated>
TVec3d cone_in(int i, int j, int n_j, int n_i, double r_base, double r_top, double h)
{
    const R z = R(i) * h / n_i;
    const R rho =
        order == RingOrder::Stated ? r_base + (R(r_top) - r_base) * z / h : r_base + (R(r_top) - r_base) * (z / h);
    const R theta = sector_in<R>(j, n_j);
    return {static_cast<double>(rho * std::cos(theta)), static_cast<double>(rho * std::sin(theta)),
            static_cast<double>(z)};
}

template <typename R>
TVec3d disk_in(int i, int j, int n_j, int n_i, double r)
{
    const R rho = R(i) * r / n_i;
    const R theta = sector_in<R>(j, n_j);
    return {static_cast<double>(rho * std::cos(theta)), static_cast<double>(rho * std::sin(theta)), 0};
}

void expect_bits(TVec3d got, TVec3d want)
{
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.z, want.z);
}

constexpr int n = kGrid;

}  // namespace

TEST(ExtendedPrecision, RotatePointTurnsInExtendedAndHoldsEachStepAsADouble)
{
    struct Row {
        Camera cam;
        TVec3d p;
    };
    const Camera start{30, 30, 0, 0, -341.65488f}, turned{-75, 200, 10, -5, -200}, inside{12.5f, -33, 0, 0, -20};
    const Row rows[] = {
        {start, {0, 0, 100}},  {start, {-15, -26.5, -46}},  {start, {1, 2, 3}},         {turned, {15, 23.5, -6}},
        {turned, {0, 0, 100}}, {turned, {-15, -26.5, -46}}, {inside, {0.1, -0.7, 0.3}}, {inside, {-15, -26.5, -46}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "camera " << r.cam.angle_x << "/" << r.cam.angle_y << " point " << r.p.x
                                        << "," << r.p.y << "," << r.p.z);
        const TVec3d want = view_in<long double>(r.cam, r.p);
        EXPECT_NE(view_in<double>(r.cam, r.p), want) << "the row does not tell double arithmetic apart";
        expect_bits(rotate_point(r.cam, r.p), want);
    }
}

TEST(ExtendedPrecision, LabelOffsetRoundsTheExtendedProduct)
{
    // Products that lie within a rounding of a half: in double they round to the other side.
    struct Row {
        TVec3d v;
        std::int32_t vp_h;
    };
    const Row rows[] = {
        {{0.46, 1.38, -341.65488}, 1000},
        {{1.38, -5.06, -341.65488}, 600},
        {{5.06, -9.66, -341.65488}, 1000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.v.x << "," << r.v.y << "," << r.v.z << " height " << r.vp_h);
        const Offset want = label_in<long double>(r.v, r.vp_h), plain = label_in<double>(r.v, r.vp_h);
        EXPECT_NE(plain.x, want.x) << "the row does not tell double arithmetic apart";
        EXPECT_NE(plain.y, want.y) << "the row does not tell double arithmetic apart";
        const Offset got = label_offset(r.v, r.vp_h);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
    }
}

TEST(ExtendedPrecision, SphereAndDiskPointsComputeInExtendedFromAnglesHeldAsDoubles)
{
    struct Row {
        int i, j;
        double r;
    };
    const Row sphere_rows[] = {{6, 6, 20}, {12, 0, 15}, {17, 3, 7}, {1, 0, 10}, {5, 3, 15}};
    for (const Row& r : sphere_rows) {
        SCOPED_TRACE(testing::Message() << "sphere " << r.i << "," << r.j << " radius " << r.r);
        const TVec3d want = sphere_in<long double>(r.i, r.j, n, n, r.r);
        EXPECT_NE(sphere_in<double>(r.i, r.j, n, n, r.r), want) << "the row does not tell double arithmetic apart";
        expect_bits(sphere_point(r.i, r.j, n, n, r.r), want);
    }
    const Row disk_rows[] = {{6, 6, 7}, {12, 6, 7}, {5, 3, 15}, {17, 0, 7}};
    for (const Row& r : disk_rows) {
        SCOPED_TRACE(testing::Message() << "disk " << r.i << "," << r.j << " radius " << r.r);
        const TVec3d want = disk_in<long double>(r.i, r.j, n, n, r.r);
        EXPECT_NE(disk_in<double>(r.i, r.j, n, n, r.r), want) << "the row does not tell double arithmetic apart";
        expect_bits(disk_point(r.i, r.j, n, n, r.r), want);
    }
}

TEST(ExtendedPrecision, ConeRingRadiusIsExtendedInItsStatedOrder)
{
    struct Row {
        const char* name;
        int i, j;
        double r_base, r_top, h;
    };
    const Row rows[] = {
        {"widening cone", 14, 12, 6, 31, 19},
        {"top ring of a pointed cone", 18, 7, 31.6, 0, 19.2},
        {"near the top of a needle", 17, 1, 12.7, 0.1, 11.8},
        {"low ring of a wide cone", 8, 14, 2.9, 13.5, 35.5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const TVec3d want = cone_in<long double>(r.i, r.j, n, n, r.r_base, r.r_top, r.h);
        EXPECT_NE(cone_in<double>(r.i, r.j, n, n, r.r_base, r.r_top, r.h), want)
            << "the row does not tell double arithmetic apart";
        EXPECT_NE((cone_in<long double, RingOrder::SlopeFirst>(r.i, r.j, n, n, r.r_base, r.r_top, r.h)), want)
            << "the row does not tell the order apart";
        EXPECT_NE((cone_in<double, RingOrder::SlopeFirst>(r.i, r.j, n, n, r.r_base, r.r_top, r.h)), want)
            << "the row does not tell the earlier double evaluation apart";
        expect_bits(cone_point(r.i, r.j, n, n, r.r_base, r.r_top, r.h), want);
    }
}
