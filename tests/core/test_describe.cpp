/*
 * Checks the Russian phrases that describe elements and the selection, and the placing of a window
 * inside a screen area. An element's wording follows from its kind and radii, its numbers are
 * rounded and written with a decimal comma, and the selection phrase puts the element's position
 * in front of those words. The placement cases are plain rectangle arithmetic and share nothing
 * with the phrases.
 */
#include "core/describe.h"
#include "core/window_place.h"
#include "values.h"

#include <gtest/gtest.h>

using namespace core;

namespace {

// The axis runs along y from a start away from the origin, so the height has to come from the
// difference of the ends.
ElementModel element(ElementKind kind, double r1, double r2, double height)
{
    ElementModel e;
    e.kind = kind;
    e.r1 = r1;
    e.r2 = r2;
    e.p_start = {1, 2, 3};
    e.p_end = {1, 2 + height, 3};
    return e;
}

}  // namespace

TEST(ElementWords, NameTheKindItsRadiiAndItsHeight)
{
    struct Case {
        const char* name;
        ElementModel e;
        const char* want;
    };
    // One cone kind gets three names, depending on whether the radii are equal, one is 0, or
    // neither. At two decimals 2.125 rounds up to 2,13, and 1.004 loses its zeros to become 1.
    const Case cases[] = {
        {"truncated cone", element(kind_cone, 10, 6, 25), "усечённый конус, радиусы 10 и 6, высота 25"},
        {"equal radii", element(kind_cone, 4, 4, 7.5), "цилиндр, радиус 4, высота 7,5"},
        {"one radius 0", element(kind_cone, 5, 0, 12), "конус, радиусы 5 и 0, высота 12"},
        {"hemisphere", element(kind_hemisphere, 8, 0, 8), "полусфера, радиус 8"},
        {"segment", element(kind_segment, 0, 0, 40), "отрезок, длина 40"},
        {"two decimals at most", element(kind_cone, 2.125, 1.004, 0.333),
         "усечённый конус, радиусы 2,13 и 1, высота 0,33"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(element_words(c.e), c.want);
    }
    EXPECT_EQ(length_words(-0.001), "0") << "no minus on a zero";
    EXPECT_EQ(length_words(-2.5), "-2,5");
    EXPECT_EQ(length_words(1e300).size(), 301u) << "a huge length written out whole";
}

TEST(SelectionWords, CountFromOneAmongAllAndSayNothingWithoutASelection)
{
    Scene scene;
    for (double r : {3.0, 10.0, 5.0})
        scene.elements.push_back(std::make_unique<TElement>(element(kind_cone, r, 6, 25)));
    EXPECT_EQ(selection_words(scene), "");
    // Index 1 is announced as element 2.
    scene.select_only(1);
    EXPECT_EQ(selection_words(scene), "Элемент 2 из 3: усечённый конус, радиусы 10 и 6, высота 25");
}

TEST(FitOnScreen, KeepsAPlaceThatFitsAndMovesJustEnoughOtherwise)
{
    struct Case {
        const char* name;
        PixelRect frame, area, want;
    };
    // Rectangles are x, y, width, height. The furthest x that fits is area x + area width - frame
    // width: 1280 - 577 = 703. The size never changes.
    const Case cases[] = {
        {"fits", {159, 168, 577, 376}, {0, 0, 1280, 1024}, {159, 168, 577, 376}},
        {"the screen at scale 2 of 1600 x 1000", {159, 168, 577, 376}, {0, 0, 800, 500}, {159, 124, 577, 376}},
        {"past the right and the bottom", {900, 800, 577, 376}, {0, 0, 1280, 1024}, {703, 648, 577, 376}},
        {"a panel on top", {159, 10, 577, 376}, {0, 30, 1280, 994}, {159, 30, 577, 376}},
        {"larger than the area: its corner on it", {159, 168, 577, 376}, {0, 0, 400, 300}, {0, 0, 577, 376}},
        {"a second screen to the left", {-500, 168, 577, 376}, {-1280, 0, 1280, 1024}, {-577, 168, 577, 376}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fit_on_screen(c.frame, c.area), c.want);
    }
}
