// The occlusion's rasteriser: which pixel centres a polygon or a triangle covers, edges included,
// the depth it gives each, and the hull it scans.
#include "core/raster.h"

#include <gtest/gtest.h>

#include <vector>

using namespace core::raster;

namespace {

// A corner for the scanning templates. The depth q defaults to 0, so the polygon and hull cases
// can leave it out.
struct P {
    double x, y, q = 0;
};

// One covered span, with both first and last included. The defaulted comparison lets EXPECT_EQ
// compare whole vectors of rows.
struct Row {
    int y, first, last;
    friend bool operator==(const Row&, const Row&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Row.
void PrintTo(const Row& r, std::ostream* os)
{
    *os << "row " << r.y << ": " << r.first << ".." << r.last;
}

std::vector<Row> rows_of(const std::vector<P>& v, int w = 8, int h = 8)
{
    std::vector<Row> rows;
    // Rows are kept in the order they are reported, so the comparisons also check that they come
    // from low y to high y.
    scan_convex(v.data(), static_cast<int>(v.size()), w, h, [&](int y, int x0, int x1) {
        rows.push_back({y, x0, x1});
    });
    return rows;
}

}  // namespace

TEST(Raster, CoversThePixelCentresWithinAPolygonEdgesIncluded)
{
    struct Case {
        const char* name;
        std::vector<P> corners;  // counter-clockwise, y up
        std::vector<Row> rows;
    };
    // The centre of pixel n lies at n + 0.5. The square from 1 to 3 holds centres 1.5 and 2.5, so
    // columns 1 and 2; the triangle's row 0 ends at column 3, whose centre (3.5, 0.5) lies exactly
    // on the slanted edge.
    const Case cases[] = {
        {"a square of whole pixels", {{1, 1}, {3, 1}, {3, 3}, {1, 3}}, {{1, 1, 2}, {2, 1, 2}}},
        {"centres on all four edges are covered",
         {{1.5, 1.5}, {2.5, 1.5}, {2.5, 2.5}, {1.5, 2.5}},
         {{1, 1, 2}, {2, 1, 2}}},
        {"a square between the centres covers none", {{1.6, 1.6}, {2.4, 1.6}, {2.4, 2.4}, {1.6, 2.4}}, {}},
        {"a triangle narrows row by row", {{0, 0}, {4, 0}, {0, 4}}, {{0, 0, 3}, {1, 0, 2}, {2, 0, 1}, {3, 0, 0}}},
        {"clipped to the raster", {{-5, -5}, {20, -5}, {20, 1}, {-5, 1}}, {{0, 0, 7}}},
        {"wholly outside", {{10, 10}, {12, 10}, {12, 12}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows_of(c.corners), c.rows);
    }
}

TEST(Raster, TriangleDepthIsItsPlaneAtTheFirstCentreWithItsStep)
{
    // q = 1 + 2x + 3y over the triangle, whichever way round its corners are given.
    auto q = [](double x, double y) { return 1 + 2 * x + 3 * y; };
    const P a{0, 0, q(0, 0)}, b{4, 0, q(4, 0)}, c{0, 4, q(0, 4)};
    for (bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise ? "clockwise" : "counter-clockwise");
        int rows = 0;
        auto row = [&](int y, int x0, int x1, double at, double step) {
            ++rows;
            EXPECT_EQ(x0, 0);
            EXPECT_EQ(x1, 3 - y);
            // In row 0 the first centre is (0.5, 0.5), so the depth is 1 + 1 + 1.5 = 3.5; one
            // column further adds the x coefficient, 2.
            EXPECT_NEAR(at, q(x0 + 0.5, y + 0.5), 1e-12);
            EXPECT_NEAR(step, 2, 1e-12);
        };
        clockwise ? scan(a, c, b, 8, 8, row) : scan(a, b, c, 8, 8, row);
        // Without this count the checks inside the callback would pass unseen if it were never
        // called.
        EXPECT_EQ(rows, 4);
    }
    int degenerate = 0;
    scan(a, P{2, 0, 0}, b, 8, 8, [&](int, int, int, double, double) { ++degenerate; });
    EXPECT_EQ(degenerate, 0) << "a triangle of no area covers nothing";
}

TEST(Raster, HullRunsCounterClockwiseWithoutInnerOrCollinearPoints)
{
    // (2, 2) and (1, 3) lie inside the square and (2, 0) on its bottom edge; these three must drop
    // out.
    P points[] = {{2, 2}, {0, 0}, {4, 0}, {2, 0}, {4, 4}, {0, 4}, {1, 3}};
    P hull[8];
    const int n = convex_hull(points, 7, hull);
    // Fatal, because the loop below indexes both arrays up to n.
    ASSERT_EQ(n, 4);
    const P expected[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hull[i].x, expected[i].x);
        EXPECT_EQ(hull[i].y, expected[i].y);
    }
}
