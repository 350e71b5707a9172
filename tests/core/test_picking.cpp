/*
 * Checks how a click chooses a surface point and what follows from it: selecting, attaching,
 * refusing or clearing. Most picking tests skip compilation and place points at exact pixel
 * offsets and depths with seen_at and element_with, so the expected choice can be worked out by
 * hand. The attach tests build real elements first, because a click can only land on points the
 * build has produced. Deleting and stepping through the selection are tested on the same scenes,
 * and the last test compares the pick with a plain search over a grid of clicks.
 */
#include "core/compile.h"
#include "core/editing.h"
#include "core/picking.h"
#include "core/projection.h"
#include "plain_pick.h"
#include "recorder.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace core;

namespace {

const Viewport kView = support::kFirstView;  // view centre at column 223, row 187
const Camera kCam{0, 0, 0, 0, -100};         // no turn: view = scene - (0, 0, 100)
const std::int32_t kCentreX = 223, kCentreY = 187;

// A scene point that the camera shows at pixel offset (sx, sy) from the centre, at view depth z.
TSurfacePoint seen_at(std::int32_t sx, std::int32_t sy, double z)
{
    // This runs the projection backwards: a pixel offset divided by the pixels one unit covers at
    // depth z gives the offset in the scene. The further away the point, the larger the scene
    // offset for the same pixel.
    const double pixels_per_unit = pick_factor(kView.vp_h) / std::fabs(z);
    TSurfacePoint p;
    // The camera subtracts 100 from z, so 100 is added here to end up at view depth z.
    p.pos = {sx / pixels_per_unit, sy / pixels_per_unit, z + 100};
    p.base = p.pos;
    p.normal = {0, 0, 1};
    const PickProjection seen = pick_projection(kCam, kView.vp_h, p.pos);
    // Offsets are whole pixels, so a placement that rounded to a neighbouring pixel would quietly
    // spoil the boundary cases; each use checks its own placement.
    EXPECT_EQ(seen.offset, (Offset{sx, sy})) << "the pick sees the point where it was placed";
    EXPECT_NEAR(seen.view.z, z, 1e-9);
    return p;
}

// The points are handed over directly, so they need not match the cone's shape. They must be
// stored before the element is moved into the scene; the returned reference is to the element the
// scene now owns.
TElement& element_with(Scene& scene, std::vector<TSurfacePoint> points)
{
    auto e = std::make_unique<TElement>();
    e->kind = kind_cone;
    e->p_start = {0, 0, 0};
    e->p_end = {0, 0, 1};
    e->r1 = e->r2 = 1;
    keep_points(*e, std::move(points));
    return scene.add(std::move(e));
}

PickResult pick_centre(const Scene& scene)
{
    // See-through sight lets no surface hide a point, so the result depends only on the points'
    // offsets and depths.
    return find_point(scene, kCam, kView, kCentreX, kCentreY, Sight::see_through());
}

}  // namespace

TEST(Picking, PointsCountOnlyStrictlyWithinSixteenPixels)
{
    struct Case {
        std::int32_t dx, dy;
        bool found;
    };
    // The limit is 16 squared, 256, and must not be reached. (11, 11) gives 242 and counts, (12,
    // 11) gives 265 and does not, and (16, 0) gives exactly 256 and is out as well.
    const Case cases[] = {
        {0, 0, true},   {15, 0, true},   {16, 0, false},   {0, -15, true}, {-16, 0, false},
        {11, 11, true}, {12, 11, false}, {-11, -11, true}, {17, 0, false}, {0, 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Scene scene;
        element_with(scene, {seen_at(c.dx, c.dy, -100)});
        EXPECT_EQ(pick_centre(scene).hit(), c.found);
    }
}

TEST(Picking, FirstRadiusThatFindsAnyPointDecidesBeforeDepth)
{
    struct Case {
        const char* name;
        std::int32_t near_dx, near_dy, far_dx, far_dy;
        bool near_wins;
    };
    // The search widens through radii 2, 4, 8 and 16 and stops at the first circle that holds a
    // point; depth only decides between points inside that circle. So in the first case the far
    // point at squared distance 2 wins, although the other is nearer to the eye.
    const Case cases[] = {
        {"d2 = 4 is outside radius 2, d2 = 2 inside", 2, 0, 1, 1, false},
        {"d2 = 16 is outside radius 4, d2 = 13 inside", 4, 0, 3, 2, false},
        {"d2 = 64 is outside radius 8, d2 = 58 inside", 8, 0, 7, 3, false},
        {"d2 = 4 alone is found by radius 4", 2, 0, 20, 0, true},
        {"both in radius 4: nearer wins", 3, 2, 2, 3, true},
        {"both in radius 16: nearer wins", 0, 15, 10, 10, true},
        {"pixel neighbours are inside radius 2", -1, 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        // Both orders are tried, so that a result that merely followed the order of the list would
        // fail.
        for (bool near_first : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.name << (near_first ? ", near first" : ", far first"));
            Scene scene;
            const TSurfacePoint near = seen_at(c.near_dx, c.near_dy, -50), far = seen_at(c.far_dx, c.far_dy, -150);
            element_with(scene, {near_first ? near : far});
            element_with(scene, {near_first ? far : near});
            const PickResult r = pick_centre(scene);
            const std::int32_t near_index = near_first ? 0 : 1;
            EXPECT_EQ(r.element, c.near_wins ? near_index : 1 - near_index);
        }
    }
}

TEST(Picking, NearerPointWinsWithinFirstRadius)
{
    Scene scene;
    // All four points lie within radius 2, with squared distances 1, 1, 0 and 0, so depth alone
    // decides. The point at -80 wins although two others lie exactly under the click.
    element_with(scene, {seen_at(1, 0, -120)});
    element_with(scene, {seen_at(0, 1, -80), seen_at(0, 0, -130)});
    element_with(scene, {seen_at(0, 0, -90)});
    const PickResult r = pick_centre(scene);
    EXPECT_EQ(r.element, 1);
    // The result points at the element's own stored point and not at a copy, which is why it is
    // compared by address.
    EXPECT_EQ(r.best, &surface_points(scene[1])[0]);
    EXPECT_NEAR(r.depth, -80, 1e-9);
}

TEST(Picking, EqualDepthKeepsThePointMetFirst)
{
    Scene scene;
    // All three points tie in pixel and depth, so a later one may replace the best only if it is
    // strictly nearer.
    element_with(scene, {seen_at(1, 1, -100)});
    element_with(scene, {seen_at(1, 1, -100), seen_at(1, 1, -100)});
    EXPECT_EQ(pick_centre(scene).element, 0);

    Scene one;
    // The two points are equal in value; only their addresses tell which one was kept.
    TElement& e = element_with(one, {seen_at(0, 1, -100), seen_at(0, 1, -100)});
    EXPECT_EQ(pick_centre(one).best, &surface_points(e)[0]);
}

TEST(Picking, PointsWithoutAProjectionAreNoCandidatesAndDoNotOverflow)
{
    Scene scene;
    TSurfacePoint at_eye;  // view depth exactly 0
    // Subtracting the camera's 100 leaves a view depth of exactly 0, and dividing by that gives no
    // pixel.
    at_eye.pos = {0, 0, 100};
    TSurfacePoint grazing = at_eye;  // so close to the eye plane its offset exceeds 32 bits
    // The view depth is about -1e-9, so one unit sideways becomes about a thousand million times
    // the pick factor in pixels.
    grazing.pos = {1, 0, 100 - 1e-9};
    TSurfacePoint far_off = at_eye;  // 32-bit offsets whose squares would not be
    far_off.pos = {1e6, -1e6, 99};
    element_with(scene, {at_eye, grazing, far_off});
    PickResult r;
    ASSERT_NO_THROW(r = pick_centre(scene));
    EXPECT_EQ(r.element, PickResult::kNoElement);
    EXPECT_EQ(r.best, nullptr);

    // A usable point in a later element must still be found after the unusable ones.
    element_with(scene, {seen_at(5, 5, -100)});
    EXPECT_EQ(pick_centre(scene).element, 1);
}

TEST(Picking, HitSelectsOnlyTheOwnerAndAMissClearsTheSelection)
{
    Scene scene;
    element_with(scene, {seen_at(40, 0, -100)});
    element_with(scene, {seen_at(0, 0, -100)});
    element_with(scene, {seen_at(-40, 0, -100)});
    // Element 2 starts out selected but lies 40 pixels from the click, beyond the largest radius,
    // so the hit on element 1 must also clear it.
    scene[2].active = true;

    EXPECT_EQ(set_active(scene, kCam, kView, kCentreX, kCentreY, nullptr, Sight::see_through()).outcome,
              PickOutcome::Selected);
    EXPECT_FALSE(scene[0].active);
    EXPECT_TRUE(scene[1].active);
    EXPECT_FALSE(scene[2].active);

    // Clicking the selected element again keeps it selected.
    EXPECT_EQ(set_active(scene, kCam, kView, kCentreX + 1, kCentreY, nullptr, Sight::see_through()).outcome,
              PickOutcome::Selected);
    EXPECT_TRUE(scene[1].active);

    // A click 100 rows away is out of reach of all three points.
    EXPECT_EQ(set_active(scene, kCam, kView, kCentreX, kCentreY + 100, nullptr, Sight::see_through()).outcome,
              PickOutcome::Missed);
    for (const auto& e : scene) EXPECT_FALSE(e.active);
}

TEST(Picking, MissWithAnAddPendingAddsNothing)
{
    Scene scene;
    element_with(scene, {seen_at(0, 0, -100)}).active = true;
    const AddRequest add{kind_cone, 2, 2, 10, 50, 50, 50};
    EXPECT_EQ(set_active(scene, kCam, kView, 0, 0, &add, Sight::see_through()).outcome, PickOutcome::Missed);
    EXPECT_EQ(scene.size(), 1u);
    EXPECT_FALSE(scene[0].active);
}

TEST(Picking, AttachOfAnElementWithNoSurfaceIsRefusedAndStillClearsTheSelection)
{
    struct Case {
        const char* name;
        AddRequest add;
        TVec3d normal;
        PickOutcome outcome;
        Refusal refusal;
    };
    // Only an exact zero height, a hemisphere with r1 of 0 or a missing normal is refused. A
    // hemisphere's r2 of 5 does not save it, a cone with both radii 0 is allowed, and negative
    // values go through unchanged.
    const Case cases[] = {
        {"height 0", {kind_cone, 2, 2, 0, 50, 50, 50}, {0, 0, 1}, PickOutcome::Refused, Refusal::height_zero},
        {"hemisphere of radius 0",
         {kind_hemisphere, 0, 5, 10, 50, 50, 50},
         {0, 0, 1},
         PickOutcome::Refused,
         Refusal::hemisphere_radius_zero},
        {"point without a normal",
         {kind_cone, 2, 2, 10, 50, 50, 50},
         {0, 0, 0},
         PickOutcome::Refused,
         Refusal::no_direction},
        {"height 0 at a point without a normal: the request's fault first",
         {kind_cone, 2, 2, 0, 50, 50, 50},
         {0, 0, 0},
         PickOutcome::Refused,
         Refusal::height_zero},
        {"cone of radius 0 is a line, still attached",
         {kind_cone, 0, 0, 10, 50, 50, 50},
         {0, 0, 1},
         PickOutcome::Attached,
         Refusal::none},
        {"negative height and radii as they come",
         {kind_hemisphere, -3, -1, -7, 0, 0, 0},
         {0, 0, 1},
         PickOutcome::Attached,
         Refusal::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        TSurfacePoint at = seen_at(0, 0, -100);
        at.normal = c.normal;
        // The host starts out selected, so the last check shows that even a refused attach clears
        // the selection.
        element_with(scene, {at}).active = true;
        const ClickResult click = set_active(scene, kCam, kView, kCentreX, kCentreY, &c.add, Sight::see_through());
        EXPECT_EQ(click.outcome, c.outcome);
        EXPECT_EQ(click.refusal, c.refusal);
        EXPECT_EQ(scene.size(), c.outcome == PickOutcome::Attached ? 2u : 1u);
        EXPECT_FALSE(scene[0].active);
    }
}

TEST(Attaching, NewElementStartsAtTheBaseAndGrowsAlongTheNormal)
{
    TSurfacePoint at;
    // pos and base differ on purpose, so the test can tell that the new element starts at base and
    // not at the point that was clicked.
    at.pos = {7, 7, 7};
    at.base = {1, 2, 3};
    at.normal = {0, 0.6, 0.8};
    const AddRequest add{kind_hemisphere, 4, 9, 10, 100, 50, 0};
    const auto e = make_attached(at, add);
    EXPECT_EQ(e->p_start, at.base);
    // The end is base + 10 * normal: y is 2 + 10 * 0.6 = 8 and z is 3 + 10 * 0.8 = 11.
    EXPECT_DOUBLE_EQ(e->p_end.x, 1);
    EXPECT_DOUBLE_EQ(e->p_end.y, 8);
    EXPECT_DOUBLE_EQ(e->p_end.z, 11);
    EXPECT_EQ(e->kind, kind_hemisphere);
    EXPECT_EQ(e->r1, 4);
    EXPECT_EQ(e->r2, 9);
    EXPECT_TRUE(e->cap_base);
    EXPECT_TRUE(e->cap_top);
    EXPECT_FALSE(e->active);
    // Nothing is compiled yet: the negative bound radius and list 0 leave that work to the next
    // build.
    EXPECT_LT(e->cache.bound_radius, 0);
    EXPECT_EQ(e->cache.list, 0u);
    // Colours are requested in percent and stored as fractions, so 100 becomes 1 and 50 becomes
    // 0.5.
    EXPECT_EQ(e->red, Real48::from(1.0L));
    EXPECT_EQ(e->green, Real48::from(0.5L));
    EXPECT_EQ(e->blue.value(), 0);

    // The normal has length 1, so a height of -5 moves y by -3 and z by -4, from 2 and 3 to -1
    // each.
    const auto down = make_attached(at, {kind_cone, 1, 1, -5, 0, 0, 0});
    EXPECT_DOUBLE_EQ(down->p_end.y, -1);  // a negative height grows against the normal
    EXPECT_DOUBLE_EQ(down->p_end.z, -1);
}

TEST(Attaching, ClickOnATopCapContinuesTheConeAlongItsAxis)
{
    // A tilted cone whose top centre sits in the middle of the view.
    Scene scene;
    // The axis from base to top is (3, -4, 12) with length 13. A height of 26 is twice that, so
    // the new cone should end at (6, -8, 24).
    scene.add(support::element(kind_cone, {-3, 4, -12}, {0, 0, 0}, 5, 3));
    rec::RecordingSink gl;
    build_scene(gl, scene);

    const AddRequest add{kind_cone, 2, 1, 26, 10, 20, 30};
    ASSERT_EQ(set_active(scene, kCam, kView, kCentreX, kCentreY, &add, Sight::see_through()).outcome,
              PickOutcome::Attached);
    ASSERT_EQ(scene.size(), 2u);
    const TElement& added = scene[1];
    EXPECT_NEAR(added.p_start.x, 0, 1e-5);
    EXPECT_NEAR(added.p_start.y, 0, 1e-5);
    EXPECT_NEAR(added.p_start.z, 0, 1e-5);
    EXPECT_NEAR(added.p_end.x, 6, 1e-4);
    EXPECT_NEAR(added.p_end.y, -8, 1e-4);
    EXPECT_NEAR(added.p_end.z, 24, 1e-4);
    EXPECT_EQ(added.kind, kind_cone);
    for (const auto& e : scene) EXPECT_FALSE(e.active);

    // The attached cone has no surface points until it is compiled, so the scene is built again
    // before they are counted.
    build_scene(gl, scene);
    EXPECT_EQ(surface_points(added).size(), 938u);
}

TEST(Attaching, ClickOnASideFacetStartsAtTheFacetAndGrowsAlongItsNormal)
{
    // A cylinder lying along x, its upper side facing the eye.
    Scene scene;
    scene.add(support::element(kind_cone, {-10, 0, 0}, {10, 0, 0}, 5, 5));
    rec::RecordingSink gl;
    build_scene(gl, scene);

    const AddRequest add{kind_hemisphere, 3, 0, 7, 0, 0, 0};
    ASSERT_EQ(set_active(scene, kCam, kView, kCentreX, kCentreY, &add, Sight::see_through()).outcome,
              PickOutcome::Attached);
    const TElement& cylinder = scene[0];
    const TElement& added = scene[1];
    // The click does not report which point it used, so the test looks for the one whose base
    // equals the new start. Exact comparison works because the start is taken over from base
    // unchanged.
    const SurfacePoints points = surface_points(cylinder);
    std::size_t k = 0;
    while (k < points.size() && !(points[k].base == added.p_start)) ++k;
    ASSERT_LT(k, 324u) << "starts at a side facet's point";
    const TSurfacePoint& facet = points[k];
    EXPECT_EQ(facet.pos, facet.base);
    // Dividing by the height of 7 gives back the direction of growth, which must be the facet's
    // unit normal.
    const TVec3d growth = (added.p_end - added.p_start) / 7;
    EXPECT_NEAR(growth.x, facet.normal.x, 1e-12);
    EXPECT_NEAR(growth.y, facet.normal.y, 1e-12);
    EXPECT_NEAR(growth.z, facet.normal.z, 1e-12);
    EXPECT_NEAR(dot(facet.normal, {0, 0, 1}), 1, 1e-6) << "the facet under the eye faces it";
    // The angle is 10 degrees, so the expected z is 5 * 0.9848, about 4.92, a little below the
    // radius of 5.
    EXPECT_NEAR(added.p_start.z, 5 * std::cos(std::acos(-1.0) / 18), 1e-5) << "on the flat facet inside the surface";
}

TEST(Deleting, RemovesTheLastSelectedElementAndLeavesItsListToItsOwner)
{
    Scene scene;
    for (double x : {0.0, 10.0, 20.0, 30.0}) scene.add(support::element(kind_cone, {x, 0, 0}, {x, 0, 5}, 1, 1));
    rec::RecordingSink gl;
    build_scene(gl, scene);
    // The addresses are noted before deleting: the elements after the gap move up one place in the
    // list, but the objects themselves must stay where they are in memory.
    const TElement* first = &scene[0];
    const TElement* third = &scene[2];
    const TElement* fourth = &scene[3];
    const unsigned second_list = scene[1].cache.list;
    scene[1].active = true;

    ASSERT_TRUE(delete_active(scene));
    ASSERT_EQ(scene.size(), 3u);
    EXPECT_EQ(&scene[0], first);
    EXPECT_EQ(&scene[1], third);
    EXPECT_EQ(&scene[2], fourth);
    EXPECT_TRUE(gl.deleted.empty()) << "deleting needs no context: the renderer frees list " << second_list;

    // Two elements are selected but one call removes only one, the later in the list; the first
    // stays and so does the third, now at index 1.
    scene[0].active = true;
    scene[2].active = true;
    ASSERT_TRUE(delete_active(scene));
    ASSERT_EQ(scene.size(), 2u);
    EXPECT_EQ(&scene[1], third) << "the last selected one goes";
}

TEST(KeyboardSelection, StepsThroughTheListInOrderAndGoesRoundAtEitherEnd)
{
    struct Case {
        const char* name;
        std::vector<int> selected;  // before
        int step;
        int expected;
    };
    // The list has four elements, so stepping on from 3 gives 0 and stepping back from 0 gives 3.
    // With 0 and 2 selected the step starts from 2 and reaches 3.
    const Case cases[] = {
        {"next with none selected takes the first", {}, +1, 0},
        {"previous with none selected takes the last", {}, -1, 3},
        {"next", {1}, +1, 2},
        {"previous", {1}, -1, 0},
        {"next after the last goes round to the first", {3}, +1, 0},
        {"previous before the first goes round to the last", {0}, -1, 3},
        {"from the last selected of several, the one delete would take", {0, 2}, +1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        for (double x : {0.0, 10.0, 20.0, 30.0}) scene.add(support::element(kind_cone, {x, 0, 0}, {x, 0, 5}, 1, 1));
        for (int i : c.selected) scene[i].active = true;
        EXPECT_EQ(select_next(scene, c.step), c.expected);
        // The step also clears every other selection, so exactly one element is left selected.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(scene[i].active, i == c.expected) << "element " << i;
    }
    // An empty list has no index to go round to, so the answer is -1.
    Scene empty;
    EXPECT_EQ(select_next(empty, +1), -1);
}

TEST(Deleting, WithNothingSelectedDoesNothing)
{
    Scene scene;
    scene.add(support::element(kind_cone, {0, 0, 0}, {0, 0, 5}, 1, 1));
    rec::RecordingSink gl;
    build_scene(gl, scene);
    EXPECT_FALSE(delete_active(scene));
    EXPECT_EQ(scene.size(), 1u);
    EXPECT_TRUE(gl.deleted.empty());
    Scene empty;
    EXPECT_FALSE(delete_active(empty));
}

TEST(Picking, SegmentsCanBeNeitherSelectedNorAttachedTo)
{
    Scene scene;
    // The segment runs along z through the view's centre, right under the click, so the miss comes
    // from its kind and not from its position.
    scene.add(support::element(kind_segment, {0, 0, -5}, {0, 0, 5}, 0, 0));
    rec::RecordingSink gl;
    build_scene(gl, scene);
    // A pending add does not change the outcome: without a point to grow from, the click is a miss
    // and the scene keeps its single element.
    const AddRequest add{kind_cone, 1, 1, 5, 0, 0, 0};
    EXPECT_EQ(set_active(scene, kCam, kView, kCentreX, kCentreY, nullptr, Sight::see_through()).outcome,
              PickOutcome::Missed);
    EXPECT_EQ(set_active(scene, kCam, kView, kCentreX, kCentreY, &add, Sight::see_through()).outcome,
              PickOutcome::Missed);
    EXPECT_EQ(scene.size(), 1u);
}

TEST(Picking, TurnedCameraPicksWhatItShows)
{
    // With the view turned half-way round about Y, the back of the scene faces the eye.
    Scene scene;
    element_with(scene, {seen_at(0, 0, -100)});  // scene z 0
    TSurfacePoint behind;
    // Both points show at the view's centre, so depth decides. From the front they lie at -100 and
    // -120; after the half turn z changes sign, which puts this one at -80, nearer than the other.
    behind.pos = {0, 0, -20};
    element_with(scene, {behind});
    const Camera front{0, 0, 0, 0, -100}, back{0, 180, 0, 0, -100};
    EXPECT_EQ(find_point(scene, front, kView, kCentreX, kCentreY, Sight::see_through()).element, 0);
    EXPECT_EQ(find_point(scene, back, kView, kCentreX, kCentreY, Sight::see_through()).element, 1);
}

TEST(Picking, AgreesWithTheRadiusByRadiusSearchAcrossTheView)
{
    Scene scene;
    const float distance = create_list(scene);
    rec::RecordingSink gl;
    build_scene(gl, scene);
    const Camera cameras[] = {
        {30, 30, 0, 0, distance},
        {-75, 200, 10, -5, -200},
        {90, 0, 0, 0, -60},
        {12.5f, -33, 0, 0, -20},  // the eye inside the scene: points behind it and beside it
    };
    for (const Camera& cam : cameras) {
        SCOPED_TRACE(testing::Message() << "camera " << cam.angle_x << "/" << cam.angle_y << "/" << cam.shift_z);
        // Projecting the scene once per camera lets the plain search reuse the result for every
        // click of the grid.
        const support::ProjectedScene seen(scene, cam, kView);
        int hits = 0, mismatches = 0;
        // The grid takes every ninth pixel and stops after five mismatches, so that a broken pick
        // does not flood the output.
        for (std::int32_t X = 0; X <= kView.vp_w && mismatches < 5; X += 9)
            for (std::int32_t Y = kView.vp_y; Y <= kView.vp_y + kView.vp_h && mismatches < 5; Y += 9) {
                const PickResult want = support::plain_pick(seen, kView, X, Y);
                const PickResult got = find_point(scene, cam, kView, X, Y, Sight::see_through());
                hits += want.hit();
                // Comparing the point's address as well as the element catches a pick that finds
                // the right element through the wrong point.
                if (got.element != want.element || got.best != want.best) {
                    ++mismatches;
                    ADD_FAILURE() << "click " << X << "," << Y << ": element " << got.element << " instead of "
                                  << want.element;
                }
            }
        // Hits are counted from the plain search, so agreement on nothing but misses cannot pass.
        EXPECT_GT(hits, 100) << "the clicks should mostly land on the scene";
    }
}
