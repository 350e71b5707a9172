/*
 * Compiles scenes into a recording sink and checks the calls it received, along with the points
 * and bounds the elements yield. The cached form gives each element a display list of its own,
 * which the scene's list calls after drawing the axes; the flat form puts everything into one
 * list, and flattening the cached recording lets the two be compared call for call. Each element
 * carries its list number and bounds in its cache, so what a second build does depends on what the
 * first one left there. Several tests therefore build, change something and build again, and the
 * order of those steps matters.
 */
#include "core/compile.h"
#include "core/editing.h"
#include "core/picking.h"
#include "core/surface_points.h"
#include "recorder.h"
#include "scene_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace core;
using rec::Op;

using support::element;

namespace {

// The axes of the default scene: O = (-15, -26.5, -46), length 3 d = 138.
rec::Stream default_axes()
{
    using rec::vertex;
    // The first block is the dashed negative half of each axis, the second the solid positive
    // half: from x = -15 they reach -15 - 138 = -153 and -15 + 138 = 123. Stippling is switched
    // outside the begin/end pairs, since OpenGL allows no such state change inside one. The six
    // colour calls here are the 6 that later tests add to their counts.
    const auto lines = rec::begin(Primitive::Lines);
    return {
        rec::call(Op::LineStipple, 3, 3),
        rec::call(Op::EnableLineStipple, 1),
        lines,
        rec::colour(1, 0, 0),
        vertex(-15, -26.5, -46),
        vertex(-153, -26.5, -46),
        rec::colour(0, 1, 0),
        vertex(-15, -26.5, -46),
        vertex(-15, -164.5, -46),
        rec::colour(1, 1, 0),
        vertex(-15, -26.5, -46),
        vertex(-15, -26.5, -184),
        rec::end(),
        rec::call(Op::EnableLineStipple, 0),
        lines,
        rec::colour(1, 0, 0),
        vertex(-15, -26.5, -46),
        vertex(123, -26.5, -46),
        rec::colour(0, 1, 0),
        vertex(-15, -26.5, -46),
        vertex(-15, 111.5, -46),
        rec::colour(1, 1, 0),
        vertex(-15, -26.5, -46),
        vertex(-15, -26.5, 92),
        rec::end(),
    };
}

}  // namespace

TEST(AxisRotation, TurnsLocalZOntoTheAxisVector)
{
    // For the vector (3, -4, 12), whose length is 13, the cosine of the angle to Z is 12/13.
    const double tilt = std::acos(12.0 / 13) * 180 / std::numbers::pi;  // about 22.6 degrees
    struct Case {
        TVec3d v, axis;
        double angle, length;
    };
    // The expected axis is Z x v = (-y, x, 0), divided by |y| when y is not 0: (3, -4, 12) gives
    // (4, 3, 0) / 4 = (1, 0.75, 0). It need not have length 1, because OpenGL normalises a
    // rotation axis. A vector along Z has no such product, and the axis is then (-1, 0, 0), with
    // angle 0 or 180.
    const Case cases[] = {
        {{0, 0, 15}, {-1, 0, 0}, 0, 15},       {{0, 0, -10}, {-1, 0, 0}, 180, 10},
        {{0, 27, 0}, {-1, 0, 0}, 90, 27},      {{27, 0, 0}, {0, 1, 0}, 90, 27},
        {{0, -20, 0}, {1, 0, 0}, 90, 20},      {{-4, 0, 3}, {0, -1, 0}, std::acos(0.6) * 180 / std::numbers::pi, 5},
        {{3, -4, 12}, {1, 0.75, 0}, tilt, 13}, {{-3, 4, -12}, {-1, -0.75, 0}, 180 - tilt, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.v.x << "," << c.v.y << "," << c.v.z);
        const AxisRotation r = axis_rotation(c.v);
        // Axis and length must match exactly; only the angle, which goes through acos, is given a
        // tolerance.
        EXPECT_EQ(r.axis, c.axis);
        EXPECT_NEAR(r.angle, c.angle, 1e-12);
        EXPECT_EQ(r.length, c.length);
    }
}

// GoogleTest builds a new fixture for each test, so every test starts with the thirteen default
// elements, nothing compiled and an empty recorder.
class DefaultSceneCompiled : public ::testing::Test {
protected:
    void SetUp() override { create_list(scene); }
    Scene scene;
    rec::RecordingSink gl;
};

TEST_F(DefaultSceneCompiled, ListOneStartsWithStippledThenSolidAxesThenCallsEachElementWithItsIdAndColour)
{
    // With one element selected, the colour check below covers the selection colour as well as the
    // elements' own.
    scene[5].active = true;
    build_scene(gl, scene);
    EXPECT_FALSE(gl.recording());
    const rec::Stream& list1 = gl.lists.at(kSceneList);
    const rec::Stream axes = default_axes();
    // Each of the 13 elements adds three calls to list 1: its id, its colour and the call of its
    // own list. The ids count from 1.
    ASSERT_EQ(list1.size(), axes.size() + 3 * 13);
    EXPECT_EQ(rec::Stream(list1.begin(), list1.begin() + axes.size()), axes);
    for (std::size_t i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        const std::size_t at = axes.size() + 3 * i;
        EXPECT_EQ(list1[at], rec::element_id(static_cast<unsigned>(i + 1)));
        EXPECT_EQ(list1[at + 1], rec::colour(draw_colour(scene[i])));
        EXPECT_EQ(list1[at + 2], rec::call_list(scene[i].cache.list));
        // Colour stays in list 1, which is what lets a change of selection leave the element lists
        // as they are.
        EXPECT_EQ(rec::count(gl.lists.at(scene[i].cache.list), Op::Colour), 0u) << "an element's list has no colour";
    }
    EXPECT_EQ(rec::count(gl.immediate, Op::Begin), 0u) << "nothing is drawn outside a list";
    EXPECT_EQ(rec::count(gl.immediate, Op::CallList), 0u);
}

TEST_F(DefaultSceneCompiled, EveryElementHasItsPoints)
{
    build_scene(gl, scene);
    // The same two counts appear further down for a hemisphere (632) and a cone (938) built by
    // hand.
    EXPECT_EQ(surface_points(scene[0]).size(), 632u);
    EXPECT_EQ(surface_points(scene[12]).size(), 632u);
    for (std::size_t i = 1; i < 12; ++i) EXPECT_EQ(surface_points(scene[i]).size(), 938u) << i;
}

TEST_F(DefaultSceneCompiled, AfterDeletingEverythingOnlyTheAxesRemainInPlace)
{
    build_scene(gl, scene);
    // The assertion also ends the loop: if nothing were deleted, the scene would never become
    // empty.
    while (!scene.elements.empty()) {
        scene.elements.back()->active = true;
        ASSERT_TRUE(delete_active(scene));
    }
    build_scene(gl, scene);
    EXPECT_EQ(gl.flatten(kSceneList), default_axes());
    support::build_scene_flat(gl, scene);
    EXPECT_EQ(gl.lists.at(kSceneList), default_axes());
}

TEST_F(DefaultSceneCompiled, CachedAndFlatCompilationDrawTheSame)
{
    scene[4].active = true;
    build_scene(gl, scene);
    const rec::Stream cached = gl.flatten(kSceneList);
    // Copied before the flat build, which works on the same elements; otherwise the comparison at
    // the end would set the values against themselves.
    std::vector<ElementCache> bounds;
    for (const auto& e : scene) bounds.push_back(e.cache);

    // A recorder of its own shows that the flat form asks for no list numbers and fills a single
    // list.
    rec::RecordingSink flat_gl;
    support::build_scene_flat(flat_gl, scene);
    EXPECT_TRUE(flat_gl.generated.empty());
    ASSERT_EQ(flat_gl.lists.size(), 1u);
    EXPECT_EQ(cached.size(), flat_gl.lists.at(kSceneList).size());
    // Comparing inside EXPECT_TRUE reports a mismatch without printing both long streams.
    EXPECT_TRUE(cached == flat_gl.lists.at(kSceneList));
    for (std::size_t i = 0; i < scene.size(); ++i) {
        EXPECT_EQ(scene[i].cache.bound_centre, bounds[i].bound_centre) << i;
        EXPECT_EQ(scene[i].cache.bound_radius, bounds[i].bound_radius) << i;
    }
}

TEST_F(DefaultSceneCompiled, CompilingTwiceGivesTheSameListAndPointsNotTwice)
{
    build_scene(gl, scene);
    const rec::Stream first = gl.flatten(kSceneList);
    const double radius = scene[3].cache.bound_radius;
    const int compiled = gl.element_compilations();
    EXPECT_EQ(compiled, 13);

    build_scene(gl, scene);
    EXPECT_TRUE(gl.flatten(kSceneList) == first);
    EXPECT_EQ(gl.element_compilations(), compiled) << "unchanged elements are not recompiled";
    // List 1 is compiled on every build, even when no element has changed.
    EXPECT_EQ(gl.compilations.at(kSceneList), 2);
    EXPECT_EQ(scene[3].cache.bound_radius, radius);

    // Repeated flat builds must replace the bounds and points rather than add to them: the radius
    // stays equal and the count stays 938, not a multiple of it.
    support::build_scene_flat(gl, scene);
    support::build_scene_flat(gl, scene);
    EXPECT_EQ(scene[3].cache.bound_radius, radius);
    EXPECT_EQ(surface_points(scene[3]).size(), 938u);
}

TEST_F(DefaultSceneCompiled, OnlyChangedElementsAreRecompiled)
{
    build_scene(gl, scene);
    // Looks the element up by its present index, which shifts for those behind a deleted one.
    auto compiled = [&](std::size_t i) { return gl.compilations.at(scene[i].cache.list); };
    const std::size_t lists_made = gl.generated.size();

    scene[2].active = true;  // the colour changes: list 1 alone is compiled again
    build_scene(gl, scene);
    EXPECT_EQ(compiled(2), 1);
    EXPECT_EQ(gl.element_compilations(), 13);
    EXPECT_EQ(gl.compilations.at(kSceneList), 2);
    // Six colours from the axes and one for each element.
    EXPECT_EQ(rec::count(gl.lists.at(kSceneList), Op::Colour), 6u + 13);
    {
        rec::RecordingSink flat_gl;
        support::build_scene_flat(flat_gl, scene);
        EXPECT_TRUE(gl.flatten(kSceneList) == flat_gl.lists.at(kSceneList))
            << "the recoloured scene draws as its flat form";
    }

    // Nothing tells the cache about the edit; build_scene has to notice the new geometry itself.
    // Only element 7 is compiled again, which takes the total from 13 to 14.
    scene[7].p_end.z += 1;  // the geometry changes
    build_scene(gl, scene);
    EXPECT_EQ(compiled(7), 2);
    EXPECT_EQ(gl.element_compilations(), 14);
    EXPECT_EQ(gl.generated.size(), lists_made) << "a recompiled element keeps its list";

    // A new element costs one more list and one more compilation, 15 in all.
    scene.add(element(kind_cone, {0, 0, 0}, {0, 0, 5}, 2, 2));
    build_scene(gl, scene);
    EXPECT_EQ(gl.generated.size(), lists_made + 1);
    EXPECT_EQ(gl.element_compilations(), 15);
    EXPECT_EQ(surface_points(scene.back()).size(), 938u);

    // Read before the deletion, after which scene[2] is a different element.
    const unsigned doomed = scene[2].cache.list;
    // Element 2 is still selected from the colour step, so it is the one removed. That leaves 14 -
    // 1 = 13 list calls, and the elements that moved down an index keep their compiled lists, so
    // the total stays at 15.
    ASSERT_TRUE(delete_active(scene));
    build_scene(gl, scene);
    EXPECT_EQ(gl.element_compilations(), 15);
    EXPECT_TRUE(gl.deleted.empty()) << "the list of the element taken out is left to its owner: " << doomed;
    EXPECT_EQ(rec::count(gl.lists.at(kSceneList), Op::CallList), 13u);

    rec::RecordingSink flat_gl;
    const rec::Stream cached = gl.flatten(kSceneList);
    support::build_scene_flat(flat_gl, scene);
    EXPECT_TRUE(cached == flat_gl.lists.at(kSceneList));
}

TEST_F(DefaultSceneCompiled, ReleasingListsDeletesEachElementList)
{
    build_scene(gl, scene);
    release_lists(gl, scene);
    EXPECT_EQ(gl.deleted.size(), 13u);
    // A list number of 0 means the element has no list, so the next build has to generate one.
    for (const auto& e : scene) EXPECT_EQ(e.cache.list, 0u);
    build_scene(gl, scene);  // a later compilation makes fresh lists
    EXPECT_NO_THROW(gl.flatten(kSceneList));
}

TEST(DrawElement, PlacesTheElementInsideAMatrixPushAndPop)
{
    rec::RecordingSink gl;
    // End minus start is (3, -4, 12), the tilted case of the AxisRotation test: length 13, axis
    // (1, 0.75, 0).
    auto e = element(kind_cone, {1, 2, 3}, {4, -2, 15}, 5, 3);
    draw_element(gl, *e);
    const rec::Stream& s = gl.immediate;
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s[0], rec::call(Op::PushMatrix));
    EXPECT_EQ(s[1], rec::call(Op::Translate, 1, 2, 3));
    EXPECT_EQ(s[2].op, Op::Rotate);
    EXPECT_FLOAT_EQ(static_cast<float>(s[2].a[0]), static_cast<float>(std::acos(12.0 / 13) * 180 / std::numbers::pi));
    EXPECT_EQ(s[2].a[1], 1);
    EXPECT_EQ(s[2].a[2], 0.75);
    EXPECT_EQ(s[2].a[3], 0);
    EXPECT_EQ(s.back(), rec::call(Op::PopMatrix));
    EXPECT_EQ(rec::count(s, Op::Translate), 3u);  // the placement and the top cap's lift and drop
}

TEST(DrawElement, SelectedElementsAreDrawnInTheSelectionColour)
{
    // Values such as 0.2 are not exact in binary and pass through Real48, so the colours are
    // compared as floats below.
    const Colour own{Real48::from(0.2L), Real48::from(0.1L), Real48::from(0.4L)};
    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "selected" : "unselected");
        Scene scene;
        scene.add(element(kind_cone, {0, 0, 0}, {0, 0, 5}, 2, 2, own)).active = active;
        scene.add(element(kind_hemisphere, {0, 0, 0}, {0, 0, -5}, 2, 0, own)).active = active;
        scene.add(element(kind_segment, {0, 0, 0}, {1, 0, 0}, 0, 0, own)).active = active;
        rec::RecordingSink gl;
        support::build_scene_flat(gl, scene);
        const rec::Stream colours = rec::only(gl.lists.at(kSceneList), Op::Colour);
        ASSERT_EQ(colours.size(), 6u + 3);
        const rec::Call expected = active ? rec::colour(0.8f, 0, 0) : rec::colour(0.2f, 0.1f, 0.4f);
        // Starts at 6 to pass over the axes' colours, which selection does not affect; the
        // remaining three belong to the cone, the hemisphere and the segment.
        for (std::size_t i = 6; i < colours.size(); ++i) {
            EXPECT_FLOAT_EQ(static_cast<float>(colours[i].a[0]), static_cast<float>(expected.a[0]));
            EXPECT_FLOAT_EQ(static_cast<float>(colours[i].a[1]), static_cast<float>(expected.a[1]));
            EXPECT_FLOAT_EQ(static_cast<float>(colours[i].a[2]), static_cast<float>(expected.a[2]));
        }
    }
}

TEST(DrawElement, SegmentIsALineAlongItsAxisInTheColourSetBeforeItWithoutPoints)
{
    rec::RecordingSink gl;
    // The radii of 3 leave no trace in the expected calls: a segment uses only its ends. It lies
    // along Z, so the rotation is by 0 degrees, yet it is still issued.
    auto e = element(kind_segment, {1, 1, 1}, {1, 1, 6}, 3, 3);
    draw_element(gl, *e);
    const rec::Stream expected = {
        rec::call(Op::PushMatrix),
        rec::call(Op::Translate, 1, 1, 1),
        rec::call(Op::Rotate, 0, -1, 0, 0),
        rec::begin(Primitive::Lines),
        rec::vertex(0, 0, 0),
        rec::vertex(0, 0, 5),
        rec::end(),
        rec::call(Op::PopMatrix),
    };
    EXPECT_EQ(gl.immediate, expected);
    EXPECT_TRUE(surface_points(*e).empty());
}

TEST(DrawElement, UnknownKindDrawsNothingAndHasNoPoints)
{
    rec::RecordingSink gl;
    // A value outside the kinds drawn here. Only Begin and Colour are counted, so the test leaves
    // open whether a matrix is still pushed.
    auto e = element(static_cast<ElementKind>(7), {0, 0, 0}, {0, 0, 5}, 2, 2);
    draw_element(gl, *e);
    EXPECT_EQ(rec::count(gl.immediate, Op::Begin), 0u);
    EXPECT_EQ(rec::count(gl.immediate, Op::Colour), 0u);
    EXPECT_TRUE(surface_points(*e).empty());
}

TEST(DrawElement, DegenerateElementsDrawNothingWhileTheRestOfTheSceneIsDrawn)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    auto make_scene = [&] {
        Scene scene;
        scene.add(element(kind_cone, {0, 0, 0}, {0, 0, 10}, 3, 3));         // 0: ordinary
        scene.add(element(kind_cone, {1, 2, 3}, {1, 2, 3}, 3, 3));          // 1: length 0
        scene.add(element(kind_hemisphere, {nan, 0, 0}, {0, 0, 4}, 3, 0));  // 2: start not finite
        scene.add(element(kind_cone, {0, 0, 0}, {0, inf, 0}, 3, 3));        // 3: end at infinity
        scene.add(element(kind_hemisphere, {0, 0, 0}, {0, 0, 4}, 0, 0));    // 4: radius 0
        scene.add(element(kind_cone, {0, 0, 0}, {5, 0, 0}, 3, 0));          // 5: pointed top
        scene.add(element(kind_hemisphere, {2, 2, 2}, {2, 2, 2}, 3, 0));    // 6: length 0
        scene.add(element(kind_segment, {2, 2, 2}, {2, 2, 2}, 0, 0));       // 7: length 0
        scene.add(element(kind_hemisphere, {0, 0, 0}, {0, -4, 0}, 3, 0));   // 8: ordinary
        for (auto& e : scene) {
            // Points left over from other geometry.
            e.p_start.z += 1, e.p_end.z += 1;
            // The points are stored while the element is shifted by 1 in z, and then it is moved
            // back, so they no longer match its geometry. If surface_points returned them
            // regardless, the counts below would be 2 instead of 0.
            keep_points(e, std::vector<TSurfacePoint>(2));
            e.p_start.z -= 1, e.p_end.z -= 1;
        }
        return scene;
    };
    // Indexed like the scene above. The pointed cone has as many points as an ordinary one, 938.
    // The hemisphere of radius 0 has none, although it still gets its matrix push and pop.
    const std::size_t expected_points[] = {938, 0, 0, 0, 0, 938, 0, 0, 632};

    for (bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "flat" : "cached");
        Scene scene = make_scene();
        rec::RecordingSink gl;
        flat ? support::build_scene_flat(gl, scene) : build_scene(gl, scene);
        EXPECT_FALSE(gl.recording()) << "list 1 is closed";
        // The recorder itself fails the test on a non-finite argument or an open bracket.
        const rec::Stream list1 = gl.flatten(kSceneList);
        EXPECT_EQ(rec::count(list1, Op::PushMatrix), rec::count(list1, Op::PopMatrix));
        EXPECT_EQ(rec::count(list1, Op::PushMatrix), 4u) << "elements 0, 4, 5 and 8 are placed";
        for (std::size_t i = 0; i < scene.size(); ++i) {
            SCOPED_TRACE(i);
            const SurfacePoints points = surface_points(scene[i]);
            EXPECT_EQ(points.size(), expected_points[i]);
            EXPECT_TRUE(rec::all_finite(points.list()));
        }
        // In the cached form a degenerate element still owns a list, an empty one, so list 1 can
        // call it like the others.
        if (!flat) {
            EXPECT_TRUE(gl.lists.at(scene[1].cache.list).empty());
        }
    }
}

TEST(DrawElement, PointsAreKeptInExactlyTheRoomTheyTakeInEveryGrid)
{
    struct Case {
        const char* name;
        ElementKind kind;
        double r1, r2;
        bool cap_base, cap_top;
    };
    const Case cases[] = {
        {"cone, both caps", kind_cone, 5, 3, true, true},   {"cone, no caps", kind_cone, 5, 3, false, false},
        {"cone, base cap", kind_cone, 5, 0, true, false},   {"dome with its cap", kind_hemisphere, 6, 0, true, false},
        {"open dome", kind_hemisphere, 6, 0, false, false}, {"dome of radius 0", kind_hemisphere, 0, 0, true, false},
        {"segment", kind_segment, 0, 0, false, false},
    };
    // The number of points depends on the grid, the kind, the radii and the caps, so every shape
    // is tried in every grid.
    for (const Grid& grid : {kFullGrid, kPlainCapsGrid, kLightGrid, kCoarseGrid}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << c.name << ", grid of " << grid.rows << " rows, " << grid.rings << " rings");
            auto e = element(c.kind, {1, 2, 3}, {4, -5, 20}, c.r1, c.r2);
            e->cap_base = c.cap_base, e->cap_top = c.cap_top;
            support::NullSink sink;
            // A new vector for each case, because a reused one would keep the capacity of a larger
            // element.
            std::vector<TSurfacePoint> points;
            emit_element(sink, *e, points, grid);
            // Equality means the exact count was reserved before the points were added; growth by
            // push_back usually leaves spare room. It also holds for shapes that give no points,
            // which must reserve nothing.
            EXPECT_EQ(points.capacity(), points.size());
        }
    }
}
