// The exported meshes are the drawn solids: welded (each point once, every edge of a closed
// element shared by two triangles, once each way), wound counter-clockwise seen from outside with
// normals that point out and agree with the winding, enclosing the tessellated volume; open ends
// stay open, and an element keeps its own colour even while it is selected.
#include "core/compile.h"
#include "core/export_mesh.h"
#include "core/placed_stream.h"
#include "core/tessellation.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>

using namespace core;
using support::element;

namespace {

constexpr double kPi = std::numbers::pi;

// The 18-gon of circumradius r, and the volume between two of them h apart (similar, aligned).
double polygon_area(double r)
{
    return kGrid * 0.5 * r * r * std::sin(2 * kPi / kGrid);
}
double frustum_volume(double r1, double r2, double h)
{
    const double a = polygon_area(r1), b = polygon_area(r2);
    return h / 3 * (a + b + std::sqrt(a * b));
}
// A dome of radius r drawn h high: a stack of frusta between its latitude rings.
double dome_volume(double r, double h)
{
    double v = 0;
    for (int i = 0; i < kGrid; ++i) {
        const double a = kPi / 2 * i / kGrid, b = kPi / 2 * (i + 1) / kGrid;
        v += frustum_volume(r * std::cos(a), r * std::cos(b), h * (std::sin(b) - std::sin(a)));
    }
    return v;
}

std::unique_ptr<TElement> with_caps(std::unique_ptr<TElement> e, bool base, bool top)
{
    e->cap_base = base;
    e->cap_top = top;
    return e;
}

TVec3d corner(const ExportMesh& m, std::size_t t, int k)
{
    return widen(m.positions[m.indices[3 * t + static_cast<std::size_t>(k)]]);
}

// The corners of the quads the window draws the element with, exactly as the stream places them.
class DrawnCorners final : public PlacedStream {
public:
    explicit DrawnCorners(const TElement& e)
    {
        std::vector<TSurfacePoint> points;
        emit_element(*this, e, points, kFullGrid);
    }
    bool contains(const TVec3f& p) const { return at_.contains({p.x, p.y, p.z}); }

private:
    void primitive(Primitive mode, const std::vector<TVec3f>& corners, const std::vector<TVec3f>&) override
    {
        if (mode == Primitive::Quads)
            for (const TVec3f& c : corners) at_.insert({c.x, c.y, c.z});
    }
    std::set<std::tuple<float, float, float>> at_;
};

// Everything a file's reader relies on, element by element; the sizes the writers count ahead.
void expect_solid(const TElement& e, const ExportMesh& m)
{
    ASSERT_EQ(m.normals.size(), m.positions.size());
    // Where the window draws it: every point a corner of its drawn quads, to the last bit.
    const DrawnCorners drawn(e);
    EXPECT_EQ(
        std::count_if(m.positions.begin(), m.positions.end(), [&](const TVec3f& p) { return !drawn.contains(p); }), 0)
        << "points the window does not draw";
    EXPECT_EQ(m.indices.size() % 3, 0u);
    EXPECT_EQ((ExportMeshSize{m.vertices(), m.triangles()}), export_mesh_size(e));
    if (m.triangles() == 0)
        return;
    double size = 0;
    for (const TVec3f& p : m.positions)
        size = std::max({size, std::fabs(double{p.x}), std::fabs(double{p.y}), std::fabs(double{p.z})});
    const double close = 1e-9 * std::max(size, 1.0);

    // Welded: an edge a -> b at most once; in a closed element its reverse exactly once too.
    std::map<std::pair<std::uint32_t, std::uint32_t>, int> edges;
    for (std::size_t t = 0; t < m.triangles(); ++t)
        for (int k = 0; k < 3; ++k)
            ++edges[{m.indices[3 * t + static_cast<std::size_t>(k)], m.indices[3 * t + (k + 1) % 3]}];
    std::size_t once = 0, open = 0;
    for (const auto& [edge, uses] : edges) {
        once += uses == 1;
        open += !edges.contains({edge.second, edge.first});
    }
    EXPECT_EQ(once, edges.size()) << "an edge runs the same way in two triangles";
    if (m.closed) {
        EXPECT_EQ(open, 0u) << "edges with one triangle in a closed solid";
    }
    // Each point once: no two corners of one triangle in the same place, no two points apart by less than rounding.
    std::map<std::tuple<float, float, float>, int> at;
    for (const TVec3f& p : m.positions) ++at[{p.x + 0.0f, p.y + 0.0f, p.z + 0.0f}];
    EXPECT_EQ(at.size(), m.positions.size()) << "a point repeated";

    // Normals of length 1 pointing out: each corner's on the outer side of its triangle.
    std::size_t disagreeing = 0;
    for (std::size_t t = 0; t < m.triangles(); ++t) {
        const TVec3d face = cross(corner(m, t, 1) - corner(m, t, 0), corner(m, t, 2) - corner(m, t, 0));
        EXPECT_GT(length(face), close * close) << "triangle " << t << " has no area";
        for (int k = 0; k < 3; ++k) {
            const TVec3d n = widen(m.normals[m.indices[3 * t + static_cast<std::size_t>(k)]]);
            EXPECT_NEAR(length(n), 1, 1e-6);
            disagreeing += !(dot(n, face) > 0);
        }
    }
    EXPECT_EQ(disagreeing, 0u) << "corner normals against their triangles' winding";
    if (m.closed) {
        EXPECT_GT(signed_volume(m), 0);
    }
}

}  // namespace

TEST(ExportMesh, EachKindIsAClosedOutwardSolidOfItsTessellatedVolumeWhereItsCapsCloseIt)
{
    // 324 quads a grid; a collapsed ring (a disc's centre, a dome's pole, a cone's apex) is one point
    // and loses one triangle a sector.
    struct Case {
        const char* name;
        std::unique_ptr<TElement> e;
        std::size_t vertices, triangles;
        double volume;  // 0: open
    };
    const TVec3d tilted{2, 3, 6};
    Case cases[] = {
        {"cylinder with both caps", element(kind_cone, {0, 0, 0}, {0, 0, 10}, 3, 3), 19 * 18 + 2 * (17 * 18 + 1),
         648 + 2 * 630, frustum_volume(3, 3, 10)},
        {"frustum with both caps, tilted and moved", element(kind_cone, {5, -1, 2}, TVec3d{5, -1, 2} + tilted, 4, 1),
         19 * 18 + 2 * (17 * 18 + 1), 648 + 2 * 630, frustum_volume(4, 1, 7)},
        {"flat frustum flaring to its top", element(kind_cone, {0, 0, 0}, {0, 0, 0.5}, 1, 10),
         19 * 18 + 2 * (17 * 18 + 1), 648 + 2 * 630, frustum_volume(1, 10, 0.5)},
        {"frustum, no caps", with_caps(element(kind_cone, {0, 0, 0}, {0, 0, 4}, 2, 1), false, false), 19 * 18, 648, 0},
        {"frustum, base cap only", with_caps(element(kind_cone, {0, 0, 0}, {0, 4, 0}, 2, 1), true, false),
         19 * 18 + 17 * 18 + 1, 648 + 630, 0},
        {"cone to an apex at its end", with_caps(element(kind_cone, {0, 0, 0}, {0, 6, 0}, 2, 0), true, false),
         18 * 18 + 1 + 17 * 18 + 1, 630 + 630, frustum_volume(2, 0, 6)},
        {"cone to an apex at its start, both flags", element(kind_cone, {0, 0, 0}, {0, 0, -5}, 0, 3),
         18 * 18 + 1 + 17 * 18 + 1, 630 + 630, frustum_volume(0, 3, 5)},
        {"cone with negative radii", element(kind_cone, {1, 1, 1}, {1, 1, 5}, -2, -1), 19 * 18 + 2 * (17 * 18 + 1),
         648 + 2 * 630, frustum_volume(2, 1, 4)},
        {"hemisphere on its base", element(kind_hemisphere, {1, 1, 1}, {1, 1, 9}, 4, 0), 18 * 18 + 1 + 17 * 18 + 1,
         630 + 630, dome_volume(4, 8)},
        {"flattened hemisphere on the axes' zero", element(kind_hemisphere, {0, 0, 0}, {3, 0, 0}, 5, 0),
         18 * 18 + 1 + 17 * 18 + 1, 630 + 630, dome_volume(5, 3)},
        {"hemisphere, no base", with_caps(element(kind_hemisphere, {0, 0, 0}, {0, 0, 2}, 2, 0), false, false),
         18 * 18 + 1, 630, 0},
        {"cone of no radius", element(kind_cone, {0, 0, 0}, {0, 0, 5}, 0, 0), 0, 0, 0},
        {"hemisphere of no radius", element(kind_hemisphere, {0, 0, 0}, {0, 0, 5}, 0, 0), 0, 0, 0},
        {"segment", element(kind_segment, {0, 0, 0}, {0, 0, 5}, 0, 0), 0, 0, 0},
        {"no direction", element(kind_cone, {1, 2, 3}, {1, 2, 3}, 2, 2), 0, 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportMesh m = export_mesh(*c.e, 7);
        EXPECT_EQ(m.place, 7u);
        EXPECT_EQ(m.closed, c.volume > 0);
        EXPECT_EQ(m.vertices(), c.vertices);
        EXPECT_EQ(m.triangles(), c.triangles);
        expect_solid(*c.e, m);
        if (c.volume > 0) {
            EXPECT_NEAR(signed_volume(m), c.volume, 1e-5 * c.volume);
        }
    }
}

TEST(ExportMesh, EveryElementOfTheDefaultAndOfGrownScenesIsAWeldedOutwardSolid)
{
    Scene scenes[3];
    create_list(scenes[0]);
    support::grown_scene(scenes[1], 60, 5);
    support::grown_scene(scenes[2], 200, 11);
    for (const Scene& scene : scenes) {
        std::size_t solids = 0;
        for (std::size_t i = 0; i < scene.size(); ++i) {
            SCOPED_TRACE("element " + std::to_string(i + 1) + " of " + std::to_string(scene.size()));
            const ExportMesh m = export_mesh(scene[i], i + 1);
            solids += m.closed;
            expect_solid(scene[i], m);
        }
        EXPECT_GT(solids, scene.size() / 2);
    }
}

TEST(ExportMesh, ASelectedElementKeepsItsOwnColourAndItsNameSaysWhatItIs)
{
    auto e =
        element(kind_cone, {0, 0, 0}, {0, 0, 4}, 2, 1, {Real48::from(0.25L), Real48::from(0.5L), Real48::from(0.75L)});
    e->active = true;
    const ExportMesh m = export_mesh(*e, 3);
    EXPECT_FLOAT_EQ(m.colour.x, 0.25f);
    EXPECT_FLOAT_EQ(m.colour.y, 0.5f);
    EXPECT_FLOAT_EQ(m.colour.z, 0.75f);
    EXPECT_EQ(export_mesh_name(*e, 3), "Элемент 3 — усечённый конус");
    EXPECT_EQ(export_mesh_name(*element(kind_hemisphere, {0, 0, 0}, {0, 0, 1}, 1, 0), 1), "Элемент 1 — полусфера");
    EXPECT_EQ(export_material_name(3), "element_3");
}
