// Surface points made on demand: the same points the compilation records, for any element a pick
// reaches, however the cache that keeps them has changed since.
#include "core/surface_points.h"

#include "core/compile.h"
#include "core/picking.h"
#include "plain_pick.h"
#include "recorder.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace core;

namespace {

const Viewport kView = support::kFirstView;

// The points emit_element records while it draws the element in the full grid.
std::vector<TSurfacePoint> drawn_points(const TElement& e)
{
    rec::RecordingSink gl;
    std::vector<TSurfacePoint> points;
    emit_element(gl, e, points);
    return points;
}

bool same_bits(const TSurfacePoint& a, const TSurfacePoint& b)
{
    return a.pos == b.pos && a.normal == b.normal && a.base == b.base;
}

// What a pick chose, by value: it outlives the points it was chosen among.
struct Choice {
    std::int32_t element = PickResult::kNoElement;
    TSurfacePoint point;
    double depth = 0;
};

Choice choice_of(const PickResult& r)
{
    return {r.element, r.best ? *r.best : TSurfacePoint{}, r.depth};
}

}  // namespace

TEST(SurfacePoints, AreThePointsTheCompilationRecordsBitForBitAndLieWithinItsBound)
{
    Scene scene;
    create_list(scene);
    scene.add(support::element(kind_cone, {1, 2, 3}, {4, -5, 20}, 5, 0));  // pointed, tilted
    scene.add(support::element(kind_cone, {0, 0, 0}, {0, -7, 0}, 2, 3));
    scene.back().cap_base = scene.back().cap_top = false;  // open both ends
    scene.add(support::element(kind_hemisphere, {-3, 1, 2}, {-3, 1, -6}, 4, 0));
    scene.back().cap_base = false;                                          // an open dome
    scene.add(support::element(kind_segment, {0, 0, 0}, {0, 0, 5}, 0, 0));  // draws no surface
    rec::RecordingSink gl;
    build_scene(gl, scene);
    drop_kept_points();
    for (std::size_t i = 0; i < scene.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "element " << i);
        const TElement& e = scene[i];
        const std::vector<TSurfacePoint> want = drawn_points(e);
        const SurfacePoints got = surface_points(e);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
            ASSERT_TRUE(same_bits(got[k], want[k])) << "point " << k;
            ASSERT_LE(length(got[k].pos - e.cache.bound_centre), e.cache.bound_radius) << "point " << k;
        }
        EXPECT_EQ(surface_points(e).data(), got.data()) << "a second need takes the kept points";
    }
    // A change of geometry makes them afresh, even while the old ones are still held.
    const SurfacePoints before = surface_points(scene[3]);
    scene[3].p_end.z += 2;
    const std::vector<TSurfacePoint> want = drawn_points(scene[3]);
    const SurfacePoints after = surface_points(scene[3]);
    ASSERT_EQ(after.size(), want.size());
    EXPECT_TRUE(same_bits(after.back(), want.back()));
    EXPECT_FALSE(same_bits(after.back(), before.back()));
}

TEST(SurfacePoints, PicksOnElementsWhosePointsWereNeverMadeChooseAsThePlainSearch)
{
    Scene scene;
    const float distance = support::grown_scene(scene, 120, 11);
    support::NullSink sink;
    build_scene(sink, scene);
    std::mt19937 rng(5);
    for (const Camera& cam : {Camera{30, 30, 0, 0, distance}, support::random_camera(rng, distance)}) {
        SCOPED_TRACE(testing::Message() << "camera " << cam.angle_x << "/" << cam.angle_y << "/" << cam.shift_z);
        std::vector<std::pair<core::WindowPos, Choice>> clicks;
        {
            const support::ProjectedScene seen(scene, cam, kView);  // holds every element's points meanwhile
            while (clicks.size() < 40)
                if (const auto at = support::random_click(rng, clicks.size() % 4 == 0, scene, cam, kView,
                                                          kView.vp_y + kView.vp_h, 3))
                    clicks.push_back(
                        {*at, choice_of(support::plain_pick(seen, kView, std::int32_t(at->X), std::int32_t(at->Y)))});
        }
        int hits = 0;
        for (const auto& [at, want] : clicks) {
            drop_kept_points();  // no element has points now
            const PickResult got =
                find_point(scene, cam, kView, std::int32_t(at.X), std::int32_t(at.Y), Sight::see_through());
            hits += got.hit();
            EXPECT_EQ(got.element, want.element) << "click " << at.X << "," << at.Y;
            if (got.hit() && got.element == want.element) {
                EXPECT_TRUE(same_bits(*got.best, want.point)) << "click " << at.X << "," << at.Y;
                EXPECT_EQ(got.depth, want.depth);
            }
        }
        EXPECT_GT(hits, 20) << "the clicks should mostly land on the scene";
    }
}

TEST(SurfacePoints, APickReachingMoreElementsThanTheCacheKeepsHoldsItsChoice)
{
    // Thin discs stacked along the line of sight through the view's centre, their top caps facing the
    // eye: every one is within reach of a click there, and together their points overflow the cache.
    Scene scene;
    for (int i = 0; i < 400; ++i) {
        const double top = 40 - 0.2 * i;
        scene.add(support::element(kind_cone, {0, 0, top - 0.1}, {0, 0, top}, 0.3, 0.3));
    }
    support::NullSink sink;
    build_scene(sink, scene);
    drop_kept_points();
    const Camera cam{0, 0, 0, 0, -100};
    const std::int32_t X = kView.vp_w / 2, Y = kView.vp_y + kView.vp_h / 2;
    const PickResult r = find_point(scene, cam, kView, X, Y, Sight::see_through());
    EXPECT_LE(kept_point_bytes(), kPointCacheBytes);
    ASSERT_TRUE(r.hit());
    EXPECT_EQ(r.element, 0) << "the disc nearest the eye";
    // Other elements' points come and go; the chosen point stays among its element's.
    for (std::size_t i = 1; i < scene.size(); ++i) surface_points(scene[i]);
    ASSERT_TRUE(r.best >= r.owner.data() && r.best < r.owner.data() + r.owner.size());
    const std::vector<TSurfacePoint> want = drawn_points(scene[0]);
    EXPECT_TRUE(same_bits(*r.best, want[std::size_t(r.best - r.owner.data())]));
}
