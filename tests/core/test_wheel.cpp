/*
 * Checks how wheel reports turn into whole notches and how notches change the camera's distance.
 * The first test runs a sequence of reports through one WheelTravel, which carries the unfinished
 * part of a notch from call to call. The other two call wheel_zoom directly on a Camera and check
 * the scaling, the sign and the extremes of shift_z.
 */
#include "core/wheel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace core;

TEST(Wheel, NotchesComeWholeAndFineDeltasAddUpToThem)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> reports;  // angle, pixels
        std::vector<int> notches;                  // after each report
    };
    // An angle of 120 makes a notch. In "the rest carries over", 100 gives nothing, the next 100
    // makes 200, so one notch comes out and 80 stays, and 40 more completes the second.
    const Case cases[] = {
        {"one notch away", {{120, 0}}, {1}},
        {"one notch toward", {{-120, 0}}, {-1}},
        {"two notches in one report", {{240, 0}}, {2}},
        {"a touchpad's eighths", {{40, 0}, {40, 0}, {30, 0}, {30, 0}}, {0, 0, 0, 1}},
        {"the rest carries over", {{100, 0}, {100, 0}, {40, 0}}, {0, 1, 1}},
        {"back and forth cancel", {{80, 0}, {-80, 0}, {80, 0}}, {0, 0, 0}},
        {"fine deltas toward", {{-60, 0}, {-61, 0}}, {0, -1}},
        {"pixels alone", {{0, 30}, {0, 30}}, {0, 1}},
        {"the angle wins over pixels", {{120, 5}}, {1}},
        {"nothing", {{0, 0}}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case, so no rest leaks from one row into the next.
        WheelTravel w;
        std::vector<int> got;
        for (auto [angle, pixels] : c.reports) got.push_back(wheel_notches(w, angle, pixels));
        EXPECT_EQ(got, c.notches);
    }
}

TEST(Wheel, EachNotchMovesAFixedShareOfTheDistance)
{
    Camera cam;
    cam.shift_z = -300;
    wheel_zoom(cam, 1);
    EXPECT_FLOAT_EQ(cam.shift_z, -270);  // a tenth nearer
    wheel_zoom(cam, -1);
    EXPECT_FLOAT_EQ(cam.shift_z, -300);  // and back
    wheel_zoom(cam, 3);
    // Notches compound: 300 * 0.9 * 0.9 * 0.9 is 218.7, not the 210 that three tenths of the start
    // would leave.
    EXPECT_FLOAT_EQ(cam.shift_z, -300 * 0.9f * 0.9f * 0.9f);
    wheel_zoom(cam, 0);
    EXPECT_FLOAT_EQ(cam.shift_z, -300 * 0.9f * 0.9f * 0.9f);
    // Nothing else moves.
    EXPECT_EQ(cam.angle_x, 30);
    EXPECT_EQ(cam.angle_y, 30);
    EXPECT_EQ(cam.shift_x, 0);
    EXPECT_EQ(cam.shift_y, 0);
}

TEST(Wheel, NeverReachesOrPassesTheScenesCentre)
{
    for (float start : {-350.0f, -1.0f, 0.5f, 40.0f}) {
        SCOPED_TRACE(start);
        Camera cam;
        cam.shift_z = start;
        // The factor 0.9 applied 2000 times is below 1e-91, beyond a float's range, so the loop
        // reaches the near extreme.
        for (int i = 0; i < 2000; ++i) wheel_zoom(cam, 1);
        EXPECT_NE(cam.shift_z, 0);
        EXPECT_EQ(std::signbit(cam.shift_z), std::signbit(start));
        // Unbounded growth by this many notches would overflow even a double.
        wheel_zoom(cam, -1000000);  // and far out stays finite
        EXPECT_TRUE(std::isfinite(cam.shift_z));
        EXPECT_EQ(std::signbit(cam.shift_z), std::signbit(start));
    }
    // From the centre itself only outward moves: one unit back.
    Camera centre;
    // Scaling cannot move a distance of zero, so leaving the centre takes a fixed step.
    centre.shift_z = 0;
    wheel_zoom(centre, 1);
    EXPECT_EQ(centre.shift_z, 0);
    wheel_zoom(centre, -1);
    EXPECT_EQ(centre.shift_z, -1);
}
