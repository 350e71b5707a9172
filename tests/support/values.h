// The core's value records in test expectations: GoogleTest prints them through PrintTo, vectors
// are compared within a tolerance by EXPECT_VEC_NEAR, and turned() is a rotation built apart from
// the code under test, to compare placements against.
#pragma once

#include "core/Geometry.h"
#include "core/camera.h"
#include "core/editing.h"
#include "core/projection.h"
#include "core/scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>

namespace core {

// Found by argument-dependent lookup, so they sit in the records' own namespace.
inline void PrintTo(const TVec3d& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")";
}
inline void PrintTo(const TVec3f& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ")f";
}
inline void PrintTo(const TVec4f& v, std::ostream* os)
{
    *os << "(" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ")f";
}
inline void PrintTo(const Camera& c, std::ostream* os)
{
    *os << "camera{angles " << c.angle_x << ", " << c.angle_y << "; shifts " << c.shift_x << ", " << c.shift_y << ", "
        << c.shift_z << "}";
}
inline void PrintTo(const Viewport& v, std::ostream* os)
{
    *os << "viewport{" << v.vp_x << ", " << v.vp_y << ", " << v.vp_w << " x " << v.vp_h << "}";
}
inline void PrintTo(const PixelRect& r, std::ostream* os)
{
    *os << "rect{" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << "}";
}
inline void PrintTo(const Projection& p, std::ostream* os)
{
    *os << "projection{" << (p.valid ? "" : "invalid, ") << "fovy " << p.fovy << ", aspect " << p.aspect << ", near "
        << p.z_near << ", far " << p.z_far << "}";
}
inline void PrintTo(const FrameView& f, std::ostream* os)
{
    *os << "frame{";
    PrintTo(f.vp, os);
    *os << ", ";
    PrintTo(f.proj, os);
    *os << ", ";
    PrintTo(f.cam, os);
    *os << ", surface " << f.surface_w << " x " << f.surface_h << ", ratio " << f.pixel_ratio << "}";
}
inline void PrintTo(const Bounds& b, std::ostream* os)
{
    *os << "bounds{x " << b.min_x << ".." << b.max_x << ", y " << b.min_y << ".." << b.max_y << ", z " << b.min_z
        << ".." << b.max_z << "}";
}
inline void PrintTo(const AddRequest& r, std::ostream* os)
{
    *os << "add{kind " << r.kind << ", r1 " << r.r1 << ", r2 " << r.r2 << ", h " << r.h << ", colour " << r.red << "/"
        << r.green << "/" << r.blue << "}";
}

}  // namespace core

namespace support {

/// Whether a and b (TVec3d, TVec3f or TVec4f) agree within tol in every component; for EXPECT_VEC_NEAR.
template <typename V>
::testing::AssertionResult vectors_near(const char* a_text, const char* b_text, const char* tol_text, const V& a,
                                        const V& b, double tol)
{
    double worst = 0;
    auto component = [&](double p, double q) {
        const double d = std::fabs(p - q);
        worst = std::isnan(d) || d > worst ? d : worst;
    };
    component(a.x, b.x);
    component(a.y, b.y);
    component(a.z, b.z);
    if constexpr (requires { a.w; })
        component(a.w, b.w);
    if (worst <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a_text << " is " << ::testing::PrintToString(a) << ", " << b_text << " is "
                                         << ::testing::PrintToString(b) << ": they differ by " << worst
                                         << " in a component, more than " << tol_text << " (" << tol << ")";
}

/// Right-handed turn of p by degrees about axis (Rodrigues' formula), in double: a reference built
/// apart from the code under test.
inline core::TVec3d turned(core::TVec3d p, core::TVec3d axis, double degrees)
{
    const core::TVec3d k = axis / length(axis);
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    return p * c + cross(k, p) * s + k * (dot(k, p) * (1 - c));
}

}  // namespace support

#define EXPECT_VEC_NEAR(a, b, tol) EXPECT_PRED_FORMAT3(::support::vectors_near, a, b, tol)
