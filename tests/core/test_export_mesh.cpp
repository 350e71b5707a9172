// The exported triangles are the drawn surface: as many as the shapes' grids give less the ones that
// collapse, the area of the polygonal shape, unit normals as the lighting turns and scales them,
// and the element's own colour even while it is selected.
#include "core/compile.h"
#include "core/export_mesh.h"
#include "core/placement.h"
#include "core/visibility.h"
#include "recorder.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace core;
using support::element;

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kSectors = 18;

double mesh_area(const ExportMesh& m)
{
    double sum = 0;
    for (std::size_t t = 0; t < m.triangles(); ++t)
        sum += triangle_area(m.positions[3 * t], m.positions[3 * t + 1], m.positions[3 * t + 2]);
    return sum;
}

// The 18-gon of circumradius r, and a frustum's side between two of them h apart.
double polygon_area(double r)
{
    return kSectors * 0.5 * r * r * std::sin(2 * kPi / kSectors);
}
double frustum_side(double r1, double r2, double h)
{
    const double apothem = std::cos(kPi / kSectors);
    const double slant = std::hypot(h, (r1 - r2) * apothem);
    return kSectors * (r1 + r2) * std::sin(kPi / kSectors) * slant;
}

std::unique_ptr<TElement> with_caps(std::unique_ptr<TElement> e, bool base, bool top)
{
    e->cap_base = base;
    e->cap_top = top;
    return e;
}

}  // namespace

TEST(ExportMesh, TrianglesAreTheDrawnGridLessTheCollapsedOnesWithTheShapesArea)
{
    // 324 quads a grid; a disc's centre ring and a dome's pole row lose one triangle a sector, as
    // does the last of the dome's inner fan (its closing corner repeats the first).
    struct Case {
        const char* name;
        std::unique_ptr<TElement> e;
        std::size_t triangles;
        double area;  // 0: not worked out here
    };
    const double tilted_len = std::sqrt(4.0 + 9 + 36);
    Case cases[] = {
        {"cylinder with both caps", element(kind_cone, {0, 0, 0}, {0, 0, 10}, 3, 3), 3 * 648 - 2 * 18,
         frustum_side(3, 3, 10) + 2 * polygon_area(3)},
        {"frustum, no caps, tilted and moved", with_caps(element(kind_cone, {5, -1, 2}, {7, 2, 8}, 4, 1), false, false),
         648, frustum_side(4, 1, tilted_len)},
        {"cone to an apex with its base cap", with_caps(element(kind_cone, {0, 0, 0}, {0, 6, 0}, 2, 0), true, false),
         648 - 18 + 648 - 18, frustum_side(2, 0, 6) + polygon_area(2)},
        {"hemisphere with its base", element(kind_hemisphere, {1, 1, 1}, {1, 1, 9}, 4, 0), 16 + 648 - 18 + 648 - 18, 0},
        {"flattened hemisphere, no base", with_caps(element(kind_hemisphere, {0, 0, 0}, {3, 0, 0}, 5, 0), false, false),
         16 + 648 - 18, 0},
        {"segment", element(kind_segment, {0, 0, 0}, {0, 0, 5}, 0, 0), 0, 0},
        {"no direction", element(kind_cone, {1, 2, 3}, {1, 2, 3}, 2, 2), 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportMesh m = export_mesh(*c.e, 7);
        EXPECT_EQ(m.place, 7u);
        ASSERT_EQ(m.positions.size(), m.normals.size());
        EXPECT_EQ(m.positions.size() % 3, 0u);
        EXPECT_EQ(m.triangles(), c.triangles);
        if (c.area > 0) {
            EXPECT_NEAR(mesh_area(m), c.area, 1e-5 * c.area);
        }
        // The same surface the ray casts see, quad by quad.
        if (c.triangles > 0) {
            double drawn = 0;
            for (const ElementMesh::Quad& q : element_mesh(*c.e).quads)
                drawn += triangle_area(q.v[0], q.v[1], q.v[2]) + triangle_area(q.v[0], q.v[2], q.v[3]);
            EXPECT_NEAR(mesh_area(m), drawn, 1e-6 * drawn);
        }
        for (std::size_t t = 0; t < m.triangles(); ++t) {
            const double longest = std::max({length(widen(m.positions[3 * t]) - widen(m.positions[3 * t + 1])),
                                             length(widen(m.positions[3 * t + 1]) - widen(m.positions[3 * t + 2])),
                                             length(widen(m.positions[3 * t + 2]) - widen(m.positions[3 * t]))});
            EXPECT_GT(triangle_area(m.positions[3 * t], m.positions[3 * t + 1], m.positions[3 * t + 2]),
                      1e-7 * longest * longest)
                << "triangle " << t;
        }
    }
}

TEST(ExportMesh, NormalsAreUnitAndTurnWithTheElement)
{
    // The same cone standing on the origin and turned onto another axis from another start: each
    // normal turns with the element as the lighting turns it.
    const TVec3d axis{-2, 3, 5};
    const auto straight = element(kind_cone, {0, 0, 0}, {0, 0, length(axis)}, 3, 1.5);
    const auto turned = element(kind_cone, {4, -2, 1}, TVec3d{4, -2, 1} + axis, 3, 1.5);
    const ExportMesh a = export_mesh(*straight, 1), b = export_mesh(*turned, 1);
    ASSERT_EQ(a.triangles(), b.triangles());
    const AxisRotation rot = axis_rotation(axis);
    const TVec3d u = normalised(rot.axis);
    const double angle = rot.angle * kPi / 180;
    auto turn = [&](TVec3d v) {  // Rodrigues' formula
        return v * std::cos(angle) + cross(u, v) * std::sin(angle) + u * dot(u, v) * (1 - std::cos(angle));
    };
    for (std::size_t v = 0; v < a.normals.size(); ++v) {
        SCOPED_TRACE("corner " + std::to_string(v));
        EXPECT_NEAR(length(widen(a.normals[v])), 1, 1e-6);
        EXPECT_NEAR(length(widen(b.normals[v])), 1, 1e-6);
        EXPECT_LT(length(turn(widen(a.normals[v])) - widen(b.normals[v])), 1e-5);
    }
}

TEST(ExportMesh, AFlattenedDomesNormalsAreScaledAsTheLightingScalesThem)
{
    // A dome of radius 4 drawn 1 high: the stream gives its normals before a z scale of 1/4, which
    // the lighting undoes on normals (the inverse transpose): z grows four times.
    const auto dome = element(kind_hemisphere, {0, 0, 0}, {0, 0, 1}, 4, 0);
    rec::RecordingSink rec;
    std::vector<TSurfacePoint> points;
    emit_element(rec, *dome, points);
    std::vector<TVec3d> given;
    for (const rec::Call& c : rec::only(rec.immediate, rec::Op::Normal))
        given.push_back(normalised({c.a[0], c.a[1], c.a[2] * 4}));

    const ExportMesh m = export_mesh(*dome, 1);
    ASSERT_GT(m.triangles(), 0u);
    for (std::size_t v = 0; v < m.normals.size(); ++v) {
        const TVec3d n = widen(m.normals[v]);
        EXPECT_NEAR(length(n), 1, 1e-6);
        double nearest = 2;
        for (const TVec3d& g : given) nearest = std::min(nearest, length(n - g));
        EXPECT_LT(nearest, 1e-5) << "corner " << v;
    }
}

TEST(ExportMesh, ASelectedElementKeepsItsOwnColour)
{
    auto e =
        element(kind_cone, {0, 0, 0}, {0, 0, 4}, 2, 1, {Real48::from(0.25L), Real48::from(0.5L), Real48::from(0.75L)});
    e->active = true;
    const ExportMesh m = export_mesh(*e, 3);
    EXPECT_FLOAT_EQ(m.colour.x, 0.25f);
    EXPECT_FLOAT_EQ(m.colour.y, 0.5f);
    EXPECT_FLOAT_EQ(m.colour.z, 0.75f);
    EXPECT_EQ(export_mesh_name(m.place), "element_3");
}
