/*
 * Builds scenes and compares bounds, positions, colours and selection with hand-worked values. The
 * DefaultScene tests share a fixture that fills a fresh scene through create_list before each test
 * and keeps the viewing distance it returns. The later tests assemble small scenes or single
 * elements of their own, so that one rule at a time decides the result. Positions can be compared
 * exactly because halves and whole numbers have exact binary forms.
 */
#include "core/scene.h"
#include "values.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace core;

namespace {

void expect_point(const TVec3d& p, double x, double y, double z)
{
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.z, z);
}

// Both ends get the same radius, and the caller owns the element until it passes it to Scene::add.
std::unique_ptr<TElement> element(TVec3d start, TVec3d end, double r1 = 1)
{
    auto e = std::make_unique<TElement>();
    e->kind = kind_cone;
    e->p_start = start;
    e->p_end = end;
    e->r1 = e->r2 = r1;
    return e;
}

}  // namespace

class DefaultScene : public ::testing::Test {
protected:
    void SetUp() override { shift_z = create_list(scene); }
    Scene scene;
    float shift_z = 0;
};

TEST_F(DefaultScene, HasThirteenClosedUnselectedElementsWithoutPoints)
{
    ASSERT_EQ(scene.size(), 13u);
    int hemispheres = 0;
    for (const auto& e : scene) {
        EXPECT_TRUE(e.cap_base);
        EXPECT_TRUE(e.cap_top);
        EXPECT_FALSE(e.active);
        // create_list leaves the radius negative, a value no measured bound can have.
        EXPECT_LT(e.cache.bound_radius, 0);
        hemispheres += e.kind == kind_hemisphere;
        EXPECT_TRUE(e.kind == kind_cone || e.kind == kind_hemisphere);
    }
    EXPECT_EQ(hemispheres, 2);
    EXPECT_EQ(scene.elements.front()->kind, kind_hemisphere);
    EXPECT_EQ(scene.elements.back()->kind, kind_hemisphere);
}

TEST_F(DefaultScene, BoundsCoverOnlyStartAndEndPoints)
{
    const Bounds& b = scene.bounds;
    // The radius-20 cylinder does not widen x below 0.
    EXPECT_EQ(b, (Bounds{.max_x = 30, .min_x = 0, .max_y = 30, .min_y = -23, .max_z = 82, .min_z = -10}));
    // Half extents are (max - min) / 2: 30 / 2 = 15, (30 + 23) / 2 = 26.5 and (82 + 10) / 2 = 46.
    EXPECT_EQ(b.hx(), 15);
    EXPECT_EQ(b.hy(), 26.5);
    EXPECT_EQ(b.hz(), 46);
}

TEST_F(DefaultScene, ElementsAreShiftedByTheHalfExtents)
{
    const auto& el = scene.elements;
    // The shift subtracts the half extents, not the centre: the origin goes to (-15, -26.5, -46),
    // while y, once -23 to 30, now runs from -49.5 to 3.5 and is not centred.
    expect_point(el[0]->p_start, -15, -26.5, -46);
    expect_point(el[0]->p_end, -15, -26.5, -56);
    expect_point(el[1]->p_start, -15, -26.5, -46);
    expect_point(el[1]->p_end, -15, -26.5, -31);
    expect_point(el[11]->p_end, -15, -49.5, 19);
    expect_point(el[12]->p_end, -15, -26.5, 36);
    expect_point(el[5]->p_end, 15, -26.5, -39);
    // The bounds keep describing the unshifted scene.
    EXPECT_EQ(measure_bounds(scene).max_x, 15);
    EXPECT_EQ(scene.bounds.max_x, 30);
}

TEST_F(DefaultScene, ViewingDistanceIsTheFloatNearestToTheScaledHalfHeight)
{
    // hz = 46 beats hy = 26.5; the width never enters.
    const double exact = -7.42728 * 46;  // -341.65488, good to about 1e-13
    // These are the two neighbouring floats: if neither lies closer to the exact product, shift_z
    // is the correctly rounded one.
    const float below = std::nextafter(shift_z, -1000.0f), above = std::nextafter(shift_z, 0.0f);
    EXPECT_LE(std::fabs(shift_z - exact), std::fabs(below - exact));
    EXPECT_LE(std::fabs(shift_z - exact), std::fabs(above - exact));
    EXPECT_NEAR(shift_z, -341.65488, 1e-4);
}

TEST_F(DefaultScene, ColoursAreTheNearestSixByteReals)
{
    const TElement& first = scene[0];
    EXPECT_EQ(first.red, Real48::from(0.2L));
    EXPECT_EQ(first.green, Real48::from(0.1L));
    EXPECT_EQ(first.blue, Real48::from(0.4L));
    const TElement& fifth = scene[4];
    EXPECT_EQ(fifth.red, Real48::from(0.7L));
}

TEST(SceneBounds, FirstStartPointSeedsTheBoundsInsteadOfZero)
{
    Scene scene;
    // Both elements stay clear of zero, so minima seeded with zero would come out as 0 instead of
    // 5, 6 and 7.
    scene.add(element({5, 6, 7}, {9, 8, 10}));
    scene.add(element({6, 12, 8}, {5.5, 7, 7.5}));
    EXPECT_EQ(measure_bounds(scene),
              (Bounds{.max_x = 9, .min_x = 5, .max_y = 12, .min_y = 6, .max_z = 10, .min_z = 7}));
}

TEST(SceneBounds, EmptySceneHasZeroBounds)
{
    EXPECT_EQ(measure_bounds(Scene{}), Bounds{});
}

TEST(DrawColour, SelectedElementsUseTheSelectionColour)
{
    TElement e;
    e.red = Real48::from(0.2L), e.green = Real48::from(0.1L), e.blue = Real48::from(0.4L);
    EXPECT_EQ(draw_colour(e), (Colour{e.red, e.green, e.blue}));
    e.active = true;
    EXPECT_EQ(draw_colour(e), (Colour{Real48::from(0.8L), Real48{}, Real48{}}));
    // Comparing the bytes also catches a changed conversion, which would alter both sides of the
    // check above alike.
    EXPECT_EQ(selection_colour().red.bytes(), (std::array<std::uint8_t, 6>{0x80, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}));
}

TEST(SceneSelection, SelectedIsTheLastSelectedAndSelectOnlyLeavesOneOrNone)
{
    Scene scene;
    for (int i = 0; i < 4; ++i) scene.add(element({0, 0, double(i)}, {0, 0, double(i + 1)}));
    EXPECT_EQ(scene.selected(), -1);
    scene[1].active = scene[2].active = true;
    EXPECT_EQ(scene.selected(), 2) << "delete takes the last selected";
    struct Case {
        const char* name;
        std::int32_t index, expected;
    };
    for (const Case& c : {Case{"first", 0, 0}, Case{"last", 3, 3}, Case{"none", -1, -1}, Case{"past the end", 4, -1}}) {
        SCOPED_TRACE(c.name);
        // Two elements are selected again before each case, so select_only has something to clear
        // even when its index is -1 or 4.
        scene[1].active = scene[2].active = true;
        scene.select_only(c.index);
        int count = 0;
        for (const TElement& e : scene) count += e.active;
        EXPECT_EQ(count, c.expected < 0 ? 0 : 1);
        EXPECT_EQ(scene.selected(), c.expected);
    }
}

TEST(ElementModel, TheElementsModelLeavesSelectionPointsAndCachesOut)
{
    auto e = element({1, 2, 3}, {4, 5, 6}, 2);
    e->red = Real48::from(0.3L);
    const ElementModel before = e->model();
    e->active = true;
    e->cache.bound_radius = 5;
    EXPECT_EQ(e->model(), before) << "what a compilation or a click sets is no part of the model";
    EXPECT_EQ(TElement(before).model(), before);
    e->green = Real48::from(0.5L);
    EXPECT_NE(e->model(), before) << "the colour is";
    // Green goes back first, so the flipped cap alone makes the difference.
    e->green = before.green, e->cap_top = !e->cap_top;
    EXPECT_NE(e->model(), before) << "the caps are";
}
