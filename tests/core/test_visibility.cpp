// What the frame shows decides the pick: surfaces hide the points behind them, and the element the
// mouse pixel shows is the one a click takes.
#include "core/compile.h"
#include "core/editing.h"
#include "core/picking.h"
#include "core/projection.h"
#include "core/tessellation.h"
#include "core/visibility.h"
#include "plain_pick.h"
#include "rounds.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace core;
using support::element;

namespace {

using support::kFirstView;  // the window's first view, on a surface 376 high

FrameView frame_for(const Camera& cam, const Viewport& vp = kFirstView)
{
    return {.vp = vp, .proj = make_projection(vp, cam.shift_z), .cam = cam, .surface_h = vp.vp_y + vp.vp_h + 31};
}

void compile(Scene& scene)
{
    support::NullSink sink;
    build_scene(sink, scene);
}

}  // namespace

TEST(Visibility, EveryDrawnVertexLiesWithinTheElementsBoundAndItsRunsSphere)
{
    Scene scene;
    support::grown_scene(scene, 60, 11);
    scene.add(element(kind_cone, {1, 2, 3}, {-40, 7, 9}, -6, 14));                // negative radius
    scene.add(element(kind_hemisphere, {0, 0, 0}, {0, 0, -25}, -12, 0));          // pointing down, negative
    scene.add(element(kind_cone, {5e4, -3e4, 1e4}, {5e4, -3e4, 1.1e4}, 2e3, 0));  // far out and wide
    for (const auto& e : scene) {
        TVec3d centre;
        double radius = 0;
        ASSERT_TRUE(surface_bound(e, centre, radius));
        const ElementMesh& mesh = element_mesh(e);
        ASSERT_FALSE(mesh.quads.empty());
        for (const ElementMesh::Run& run : mesh.runs) {
            for (std::uint32_t q = run.first; q < run.first + run.count; ++q) {
                for (const TVec3f& v : mesh.quads[q].v) {
                    const TVec3d p = widen(v);
                    EXPECT_LE(length(p - centre), radius);
                    EXPECT_LE(length(p - run.centre), run.radius);
                }
            }
        }
    }
}

TEST(Visibility, MeshIsTheDrawnSurfacePlacedLikeTheFrame)
{
    // An upright cylinder of radius 5 from (10, 0, 0) to (10, 20, 0): every corner lies on its side
    // or its caps, and both caps and the side are there.
    Scene scene;
    scene.add(element(kind_cone, {10, 0, 0}, {10, 20, 0}, 5, 5));
    const ElementMesh& mesh = element_mesh(scene[0]);
    EXPECT_EQ(mesh.quads.size(), 3u * kGrid * kGrid);
    double lo_y = 1e9, hi_y = -1e9;
    for (const auto& q : mesh.quads) {
        for (const TVec3f& v : q.v) {
            const double across = std::hypot(v.x - 10.0, v.z);
            const bool on_side = std::fabs(across - 5) < 1e-4,
                       on_cap = std::fabs(v.y) < 1e-4 || std::fabs(v.y - 20) < 1e-4;
            EXPECT_TRUE(on_side || (on_cap && across <= 5 + 1e-4)) << v.x << " " << v.y << " " << v.z;
            lo_y = std::min<double>(lo_y, v.y), hi_y = std::max<double>(hi_y, v.y);
        }
    }
    EXPECT_NEAR(lo_y, 0, 1e-4);
    EXPECT_NEAR(hi_y, 20, 1e-4);

    // A hemisphere keeps its dome height, its base cap and the inner polygon.
    scene.add(element(kind_hemisphere, {0, 0, 0}, {0, 0, 8}, 4, 0));
    const ElementMesh& dome = element_mesh(scene[1]);
    EXPECT_EQ(dome.quads.size(), 2u * kGrid * kGrid + (kGrid + 1 - 2 + 1) / 2);
    double top = 0;
    for (const auto& q : dome.quads)
        for (const TVec3f& v : q.v) top = std::max<double>(top, v.z);
    EXPECT_NEAR(top, 8, 1e-5);
}

TEST(Visibility, SurfaceHidesWhatLiesBehindItButNotItsOwnPointsOrACapAnElementStandsOn)
{
    // A wide cylinder standing on the z axis with a narrow one attached on its top cap; the camera
    // looks straight down the axis.
    Scene scene;
    scene.add(element(kind_cone, {0, 0, 0}, {0, 0, 10}, 20, 20));
    TElement& parent = scene[0];
    compile(scene);
    const SurfacePoints parent_points = surface_points(parent);
    const TSurfacePoint top_centre = parent_points[parent_points.size() - 1 - (kGrid - 1) * kGrid];
    ASSERT_NEAR(top_centre.pos.z, 10, 1e-6);
    scene.add(make_attached(top_centre, {kind_cone, 5, 5, 15, 0, 0, 0}));
    compile(scene);
    const Camera above{0, 0, 0, 0, -200};
    const Sight sight(scene, frame_for(above));

    struct Case {
        const char* name;
        TVec3d point;
        bool visible;
    };
    const Case cases[] = {
        {"the parent's top cap beside the child", {12, 3, 10}, true},
        {"the parent's top cap under the child", {2, 1, 10}, false},
        {"the child's top cap", {1, 1, 25}, true},
        {"the parent's base cap, under the parent", {12, 3, 0}, false},
        {"empty space beside the parent", {30, 0, 5}, true},
        {"behind the eye", {0, 0, 300}, false},
        {"beyond the far plane", {0, 0, -2000}, false},
        {"outside the viewport", {200, 0, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sight.visible(c.point), c.visible);
    }
    // Every point the parent records on its top cap beside the child shows, whatever the rounding.
    for (const TSurfacePoint& p : core::surface_points(parent)) {
        if (std::fabs(p.pos.z - 10) < 1e-6 && std::hypot(p.pos.x, p.pos.y) > 5.5) {
            EXPECT_TRUE(sight.visible(p.pos)) << p.pos.x << ", " << p.pos.y;
        }
    }
}

TEST(Visibility, ElementAtReadsThePixelsOfTheFrame)
{
    // Seen straight on, a cylinder lying across the view in front of a plate.
    Scene scene;
    scene.add(element(kind_cone, {0, 0, -60}, {0, 0, -50}, 40, 40));  // the plate, facing the eye
    scene.add(element(kind_cone, {-30, 0, 0}, {30, 0, 0}, 4, 4));     // the cylinder
    compile(scene);
    const Camera cam{0, 0, 0, 0, -150};
    const Sight sight(scene, frame_for(cam));
    // The viewport's centre is the window's (223, 188.5); a unit at depth 150 is about 3.9 pixels.
    EXPECT_EQ(sight.element_at(223, 188), 1);
    EXPECT_EQ(sight.element_at(223, 188 - 30), 0);  // above the cylinder, on the plate
    EXPECT_EQ(sight.element_at(5, 40), -1);         // background
    EXPECT_EQ(sight.element_at(223, 5), -1);        // above the view, in the panel
    // With no view there is nothing to show.
    const Viewport empty{0, 30, 0, 0};
    EXPECT_EQ(Sight(scene, frame_for(cam, empty)).element_at(0, 0), -1);
    EXPECT_FALSE(Sight(scene, frame_for(cam, empty)).visible({0, 0, -50}));
}

TEST(Visibility, ClickOnACylinderTakesItNotTheDomeWhosePointsLieBehindNearerTheMouse)
{
    // A cylinder lying across the view, and behind it a dome facing the eye whose pole points
    // project nearer the mouse than any of the cylinder's: the plain rule takes the dome.
    Scene scene;
    scene.add(element(kind_hemisphere, {0, 0, -60}, {0, 0, -50}, 10, 0));
    scene.add(element(kind_cone, {-20, 0, 0}, {20, 0, 0}, 5, 5));
    compile(scene);
    const Camera cam{0, 0, 0, 0, -120};
    const std::int32_t X = 223, Y = 187;  // mouse offset (0, 0)
    const support::ProjectedScene projected(scene, cam, kFirstView);
    ASSERT_EQ(support::plain_pick(projected, kFirstView, X, Y).element, 0);

    const Sight sight(scene, frame_for(cam));
    ASSERT_EQ(sight.element_at(X, Y), 1);
    const PickResult r = find_point(scene, cam, kFirstView, X, Y, sight);
    EXPECT_EQ(r.element, 1);
    ASSERT_NE(r.best, nullptr);
    EXPECT_TRUE(sight.visible(r.best->pos));
}

TEST(Visibility, ElementUnderTheMouseIsTakenEvenWithNoPointInReach)
{
    // A plate seen face on: its cap points stand a ring apart, far more than 16 pixels at this depth.
    Scene scene;
    scene.add(element(kind_cone, {0, 0, -40}, {0, 0, -39}, 200, 200));
    compile(scene);
    const Camera cam{0, 0, 0, 0, -100};
    const Sight sight(scene, frame_for(cam));
    const std::int32_t X = 223 + 20, Y = 187 - 10;
    ASSERT_EQ(sight.element_at(X, Y), 0);
    ASSERT_EQ(support::plain_pick(support::ProjectedScene(scene, cam, kFirstView), kFirstView, X, Y).element,
              PickResult::kNoElement);

    const PickResult r = find_point(scene, cam, kFirstView, X, Y, sight);
    ASSERT_EQ(r.element, 0);
    ASSERT_NE(r.best, nullptr);
    EXPECT_TRUE(sight.visible(r.best->pos));
    // It is the visible point nearest the mouse.
    const Offset mouse = mouse_offset(kFirstView, X, Y);
    auto d2 = [&](const TSurfacePoint& p) {
        const Offset o = pick_projection(cam, kFirstView.vp_h, p.pos).offset;
        return std::hypot(double(o.x) - mouse.x, double(o.y) - mouse.y);
    };
    for (const TSurfacePoint& p : core::surface_points(scene[0]))
        if (sight.visible(p.pos)) {
            EXPECT_GE(d2(p), d2(*r.best));
        }

    // An attach takes that point.
    const AddRequest add{kind_cone, 2, 2, 5, 0, 0, 0};
    EXPECT_EQ(set_active(scene, cam, kFirstView, X, Y, &add, sight).outcome, PickOutcome::Attached);
    EXPECT_EQ(scene.elements.back()->p_start, r.best->base);
}

TEST(Visibility, NearPlaneClipsWhatLiesBeforeIt)
{
    // A plate half a unit in front of the eye is not drawn, so it hides nothing.
    Scene scene;
    scene.add(element(kind_cone, {0, 0, 99.5}, {0, 0, 99.6}, 50, 50));
    compile(scene);
    const Camera cam{0, 0, 0, 0, -100};
    const Sight sight(scene, frame_for(cam));
    EXPECT_TRUE(sight.visible({0, 0, 50}));
    EXPECT_FALSE(sight.visible({0, 0, 99.6}));  // the plate's own points lie before the near plane
    EXPECT_EQ(sight.element_at(223, 188), -1);
}

TEST(Visibility, PickKeepsThePlainChoiceWhereItShowsAndTakesOnlyWhatShowsElsewhere)
{
    const Viewport views[] = {support::kFirstView, {0, 30, 900, 600}, {0, 30, 120, 40}};
    std::mt19937 rng(7715);
    int kept = 0, mended = 0;
    const int rounds = support::rounds(12);
    for (int round = 0; round < rounds; ++round) {
        Scene scene;
        const float distance = support::grown_scene(scene, 13 + rng() % 100, rng());
        for (int cam_no = 0; cam_no < 6; ++cam_no) {
            const Camera cam = support::random_camera(rng, distance);
            const Viewport& vp = views[rng() % std::size(views)];
            const FrameView frame = frame_for(cam, vp);
            const Sight sight(scene, frame);
            const support::ProjectedScene projected(scene, cam, vp);
            for (int k = 0; k < 40; ++k) {
                const auto click = support::random_click(rng, k % 3 == 0, scene, cam, vp, frame.surface_h, 4);
                if (!click)
                    continue;
                const std::int64_t X = click->X, Y = click->Y;
                SCOPED_TRACE(testing::Message()
                             << "round " << round << " camera " << cam_no << " click " << X << "," << Y);
                const std::int32_t under = sight.element_at(X, Y);
                const PickResult plain = support::plain_pick(projected, vp, X, Y);
                const PickResult r = find_point(scene, cam, vp, X, Y, sight);
                if (under >= 0) {
                    ASSERT_EQ(r.element, under);
                }
                if (plain.hit() && sight.visible(plain.best->pos) && (under < 0 || under == plain.element)) {
                    ++kept;
                    ASSERT_EQ(r.element, plain.element);
                    ASSERT_EQ(r.best, plain.best);
                    ASSERT_EQ(r.depth, plain.depth);
                } else if (r.hit() && r.element != under) {
                    ++mended;
                    ASSERT_TRUE(sight.visible(r.best->pos));
                }
            }
        }
    }
    // Both sides of the rule must have been met for the comparison to mean anything.
    EXPECT_GT(kept, 500 * rounds / 12);
    EXPECT_GT(mended, 20 * rounds / 12);
}

TEST(Visibility, MeshesKeptStayWithinTheirBoundAndOneLetGoComesBackTheSame)
{
    Scene scene;
    support::grown_scene(scene, 1500, 5);
    const std::vector<ElementMesh::Quad> first = element_mesh(scene[0]).quads;
    for (const auto& e : scene) element_mesh(e);
    EXPECT_LE(kept_mesh_bytes(), kMeshCacheBytes);
    EXPECT_GT(kept_mesh_bytes(), kMeshCacheBytes / 2) << "the cache keeps far less than it may";
    EXPECT_TRUE(scene[0].cache.mesh.expired()) << "the least recently used mesh was kept past the bound";
    const ElementMesh& again = element_mesh(scene[0]);
    ASSERT_EQ(again.quads.size(), first.size());
    for (std::size_t q = 0; q < first.size(); ++q)
        for (int k = 0; k < 4; ++k) {
            const TVec3f &a = again.quads[q].v[k], &b = first[q].v[k];
            EXPECT_TRUE(a.x == b.x && a.y == b.y && a.z == b.z) << "quad " << q << ", corner " << k;
        }
}
