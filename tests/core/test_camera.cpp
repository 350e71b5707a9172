/*
 * Pins how the camera's angles and shifts respond to step commands, animation ticks, levelling and
 * mouse drags. A drag is a small state machine: a press may start it and stores the position,
 * moves turn the camera by the distance from that stored position, and a release may end it. The
 * routes treat a full turn differently: some keep exactly 360, some turn it into 0 and some take
 * the remainder, so the tables give separate rows to values at, just before and beyond it.
 */
#include "core/camera.h"
#include "core/drag.h"
#include "scene_builder.h"
#include "values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace core;

namespace {

// The shifts keep the defaults of a fresh Camera, so comparing a whole camera with at() also shows
// that no shift has moved.
Camera at(float ax, float ay = 0)
{
    Camera c;
    c.angle_x = ax;
    c.angle_y = ay;
    return c;
}

// The default layout: 446 x 315 pixels above a 30-pixel bottom panel.
const Viewport kView = support::kFirstView;

}  // namespace

TEST(Viewport, SitsBetweenThePanels)
{
    // Status panel top 375 and height 30, rotate panel height 60, button panel at column 446.
    const Viewport vp = compute_viewport(375, 30, 60, 446);
    EXPECT_EQ(vp, support::kFirstView);
    EXPECT_FALSE(vp.empty());
    // With the status panel's top at 30, less height is left than the rotate panel's 60 takes, so
    // the view counts as empty.
    EXPECT_TRUE(compute_viewport(30, 30, 60, 446).empty());
}

TEST(CameraSteps, TurnsRoundWrapOrKeepFractionsByCommand)
{
    struct Case {
        const char* name;
        float angle;
        std::int32_t mode, step;
        float expected;
    };
    // Only Home rounds, and to the even neighbour on a half: 29.5 + 1 = 30.5 gives 30, and 27.5 +
    // 1 = 28.5 gives 28. Home also turns a sum of exactly 360 or -360 into 0, while the other
    // three commands leave it and correct only beyond it: -355 - 10 = -365 becomes -5.
    const Case cases[] = {
        // About X.
        {"Home rounds a fractional sum halves to even", 29.5f, mode_arxp, 1, 30},
        {"Page Up keeps the fraction", 29.5f, mode_arxm, 1, 28.5f},
        {"Home takes the remainder past 360", 355, mode_arxp, 10, 5},
        {"Home on a negative angle keeps the sign", -355, mode_arxp, 10, -345},
        {"Page Up below -360 wraps once", -355, mode_arxm, 10, -5},
        {"Home turns a sum of 360 into 0", 350, mode_arxp, 10, 0},
        {"Home turns a sum of -360 into 0", -350, mode_arxp, -10, 0},
        {"Page Up leaves exactly -360", -350, mode_arxm, 10, -360},
        {"Page Up leaves exactly 360 with a negative step", 350, mode_arxm, -10, 360},
        {"Home rounds a sum of 29.5 up to the even 30", 28.5f, mode_arxp, 1, 30},
        {"Home rounds 27.5 + 1 to 28", 27.5f, mode_arxp, 1, 28},
        // About Y: wrapped only past 360.
        {"End reaching 360 stays", 350, mode_aryp, 10, 360},
        {"End past 360 wraps", 355, mode_aryp, 10, 5},
        {"Page Down reaching -360 stays", -350, mode_arym, 10, -360},
        {"Page Down past -360 wraps", -355, mode_arym, 10, -5},
        {"End keeps fractions", 10.25f, mode_aryp, 1, 11.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool about_x = c.mode == mode_arxp || c.mode == mode_arxm;
        // The other angle starts at 7 and not 0, so a step that cleared or turned the wrong axis
        // would show.
        Camera cam = about_x ? at(c.angle, 7) : at(7, c.angle);
        apply_step(cam, c.mode, c.step);
        EXPECT_EQ(about_x ? cam.angle_x : cam.angle_y, c.expected);
        EXPECT_EQ(about_x ? cam.angle_y : cam.angle_x, 7);  // the other axis stays
    }
}

TEST(CameraSteps, LinearStepsMoveOneShiftEachAndNegativeStepsReverse)
{
    struct Case {
        std::int32_t mode;
        float Camera::*field;
        float delta;
    };
    // The delta is the change for a step of 1 and is multiplied by the step, so mode_left with
    // step -2 moves shift_x by +2. Step 0 must leave the camera as it was.
    const Case cases[] = {
        {mode_left, &Camera::shift_x, -1}, {mode_right, &Camera::shift_x, +1}, {mode_up, &Camera::shift_y, +1},
        {mode_down, &Camera::shift_y, -1}, {mode_to, &Camera::shift_z, +1},    {mode_from, &Camera::shift_z, -1},
    };
    for (const Case& c : cases) {
        for (std::int32_t step : {3, -2, 0}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " step " << step);
            Camera cam;
            // Expected values are taken relative to this copy, so the test does not depend on the
            // defaults of Camera.
            const Camera before = cam;
            apply_step(cam, c.mode, step);
            EXPECT_EQ(cam.*c.field, before.*c.field + c.delta * step);
            for (float Camera::*other :
                 {&Camera::shift_x, &Camera::shift_y, &Camera::shift_z, &Camera::angle_x, &Camera::angle_y})
                if (other != c.field) {
                    EXPECT_EQ(cam.*other, before.*other);
                }
        }
    }
}

TEST(CameraSteps, ModesOutsideTheTableChangeNothing)
{
    for (std::int32_t mode : {0, 11, -1}) {
        // The fraction matters: a mode that fell through to the rounding command would change 12.5
        // even if its step were lost.
        Camera cam = at(12.5f, 40);
        apply_step(cam, mode, 5);
        EXPECT_EQ(cam, at(12.5f, 40));
    }
}

TEST(Animation, AddsFiveAndTenAndResetsToZeroAtFullTurn)
{
    // X gains 5 and Y gains 10 per tick, so Y passes the full turn one tick after X: 345, 355,
    // then 365, which becomes 0.
    Camera cam = at(357, 345);
    animation_tick(cam);
    EXPECT_EQ(cam.angle_x, 0);  // 362 resets to 0, not to the remainder
    EXPECT_EQ(cam.angle_y, 355);
    animation_tick(cam);
    EXPECT_EQ(cam.angle_x, 5);
    EXPECT_EQ(cam.angle_y, 0);  // 365 resets too

    Camera negative = at(-400, -20);
    animation_tick(negative);
    EXPECT_EQ(negative.angle_x, -395);  // negative angles are not corrected
    EXPECT_EQ(negative.angle_y, -10);
}

TEST(Animation, ResetsEachAngleOnReachingExactly360)
{
    struct Case {
        const char* name;
        float angle_x, angle_y;
        float expected_x, expected_y;
    };
    // The reset applies from 360 upwards: 357.5 + 5 = 362.5 gives 0, whereas 354.75 + 5 = 359.75
    // is kept. These fractions are exact in a float, so the results can be compared with plain
    // equality.
    const Case cases[] = {
        {"angle_x reaches 360", 355, 0, 0, 10},
        {"angle_y reaches 360", 0, 350, 5, 0},
        {"both reach 360", 355, 350, 0, 0},
        {"both pass 360: 0, not the remainder", 357.5f, 355, 0, 0},
        {"just short of 360 keeps the sum", 354.75f, 349.75f, 359.75f, 359.75f},
        {"negative angles grow through 0 uncorrected", -5, -370, 0, -360},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Camera cam{c.angle_x, c.angle_y, 1, 2, -3};
        animation_tick(cam);
        EXPECT_EQ(cam.angle_x, c.expected_x);
        EXPECT_EQ(cam.angle_y, c.expected_y);
        EXPECT_EQ(cam.shift_x, 1);
        EXPECT_EQ(cam.shift_z, -3);
    }
}

TEST(Levelling, ZeroesAnglesAndPanButKeepsTheDistance)
{
    Camera cam{12, 34, 5, 6, -341.5f};
    level(cam);
    EXPECT_EQ(cam.angle_x, 0);
    EXPECT_EQ(cam.angle_y, 0);
    EXPECT_EQ(cam.shift_x, 0);
    EXPECT_EQ(cam.shift_y, 0);
    EXPECT_EQ(cam.shift_z, -341.5f);
}

TEST(WrapAngle, CorrectsOnceAndOnlyBeyondAFullTurn)
{
    // The limits themselves pass unchanged, so an angle may rest at 360 or -360. Beyond them one
    // full turn is taken off and the sign is kept.
    EXPECT_EQ(wrap_angle(360), 360);
    EXPECT_EQ(wrap_angle(-360), -360);
    EXPECT_EQ(wrap_angle(360.5f), 0.5f);
    EXPECT_EQ(wrap_angle(-360.5f), -0.5f);
    // A caller that adds more than one turn at a time therefore still gets an angle above 360.
    EXPECT_EQ(wrap_angle(800), 440);  // one correction only
}

TEST(Drag, StartsOnlyInsideTheViewWithoutLeftButtonOrAnimation)
{
    struct Case {
        const char* name;
        std::int32_t X, Y;
        bool left_held, animating, starts;
    };
    // All four edges belong to the view: columns 0 to 446 and rows 30 to 30 + 315 = 345. One pixel
    // past an edge is refused, as is a press while the left button is held or the animation runs.
    const Case cases[] = {
        {"inside", 200, 100, false, false, true},
        {"top-left corner, rows counted from vp_y", 0, 30, false, false, true},
        {"bottom-right corner inclusive", 446, 345, false, false, true},
        {"above the tested rows", 200, 29, false, false, false},
        {"below", 200, 346, false, false, false},
        {"right of the view", 447, 100, false, false, false},
        {"left button held", 200, 100, true, false, false},
        {"animation running", 200, 100, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drag d;
        drag_press(d, kView, c.X, c.Y, MouseButton::right, c.left_held, c.animating);
        EXPECT_EQ(d.dragging, c.starts);
        if (c.starts) {
            EXPECT_EQ(d.last_x, c.X);
            EXPECT_EQ(d.last_y, c.Y);
        }
    }
}

TEST(Drag, FullWidthTurns180DegreesAndMovingDownRaisesAngleX)
{
    Drag d;
    Camera cam = at(30, 30);
    drag_press(d, kView, 0, 100, MouseButton::right, false, false);
    // A move turns by its pixel distance times 180 over the view's extent in that direction. 446
    // columns of 446 give 180 degrees, so 30 becomes 210.
    EXPECT_TRUE(drag_move(d, cam, kView, 446, 100, false));
    EXPECT_EQ(cam.angle_y, 210);
    EXPECT_EQ(cam.angle_x, 30);
    EXPECT_EQ(d.last_x, 446);

    EXPECT_TRUE(drag_move(d, cam, kView, 446, 100 + 315 / 5 * 2, false));  // 126 rows down
    // 126 of 315 rows are 72 degrees, which takes angle_x from 30 to 102.
    EXPECT_FLOAT_EQ(cam.angle_x, 30 + 126 * 180.0f / 315);
    EXPECT_EQ(d.last_y, 226);

    drag_move(d, cam, kView, 0, 226, false);  // back across: 210 - 180
    EXPECT_EQ(cam.angle_y, 30);
}

TEST(Drag, StepsReachingAFullTurnAreNotWrapped)
{
    Drag d;
    Camera cam = at(0, 180);
    drag_press(d, kView, 0, 100, MouseButton::right, false, false);
    drag_move(d, cam, kView, 446, 100, false);
    // 180 + 180 lands exactly on 360 and is kept, because only an angle beyond a full turn is
    // corrected.
    EXPECT_EQ(cam.angle_y, 360);
    drag_move(d, cam, kView, 0, 100, false);
    drag_move(d, cam, kView, 446, 100, false);
    drag_move(d, cam, kView, 223, 100, false);  // 360 + 90 wraps to 90
    // The two moves before the last go back to 180 and return to 360; the last one goes left by
    // half the width, so 360 - 90 = 270.
    EXPECT_EQ(cam.angle_y, 270);
}

TEST(Drag, HeldLeftButtonOrLeavingTheViewAppliesNoStepUntilReentry)
{
    Drag d;
    Camera cam = at(0, 0);
    drag_press(d, kView, 100, 100, MouseButton::right, false, false);
    EXPECT_FALSE(drag_move(d, cam, kView, 200, 100, true));
    EXPECT_EQ(cam.angle_y, 0);
    EXPECT_FALSE(drag_move(d, cam, kView, 500, 100, false));  // outside: paused, drag kept
    EXPECT_TRUE(d.dragging);
    EXPECT_EQ(cam.angle_y, 0);
    // Neither the move with the left button held nor the one outside the view may store its
    // position. The next accepted move then covers 323 - 100 = 223 columns, half the width, and
    // turns 90 degrees. Had 200 been stored, it would cover only 123.
    EXPECT_EQ(d.last_x, 100);
    EXPECT_TRUE(drag_move(d, cam, kView, 323, 100, false));  // whole difference at once
    EXPECT_EQ(cam.angle_y, 90);

    Drag idle;
    EXPECT_FALSE(drag_move(idle, cam, kView, 10, 10, false));
    EXPECT_EQ(cam.angle_y, 90);
}

TEST(Drag, EmptyViewSkipsTheStepOfItsZeroExtent)
{
    // With no height, row 30 is the only row inside the view, so the press must be there to start
    // a drag. The quotient for the rows would be 0 / 0, and a NaN in an angle would persist
    // through every later sum.
    const Viewport flat{0, 30, 446, 0};
    Drag d;
    Camera cam = at(0, 0);
    drag_press(d, flat, 100, 30, MouseButton::right, false, false);
    ASSERT_TRUE(d.dragging);
    drag_move(d, cam, flat, 323, 30, false);
    EXPECT_EQ(cam.angle_y, 90);  // x still turns
    EXPECT_TRUE(std::isfinite(cam.angle_x));
    EXPECT_EQ(cam.angle_x, 0);

    // The same case for the width. The camera is shared with the part above, so angle_y has to
    // stay at the 90 reached there.
    const Viewport narrow{0, 30, 0, 315};
    Drag n;
    drag_press(n, narrow, 0, 100, MouseButton::right, false, false);
    ASSERT_TRUE(n.dragging);
    drag_move(n, cam, narrow, 0, 163, false);
    EXPECT_EQ(cam.angle_y, 90);
    EXPECT_EQ(cam.angle_x, 36);  // 63 * 180 / 315
}

TEST(Drag, StepIsHeldToFortySignificantBits)
{
    EXPECT_EQ(drag_step(446, 446), 180);
    EXPECT_EQ(drag_step(-1, 2), -90);
    EXPECT_EQ(drag_step(0, 446), 0);
    // 180 / 7 lies in [16, 32): 40 significant bits leave units of 2^-35.
    const long double exact = 180.0L / 7;
    // Scaling by 2^35 brings a value between 16 and 32 to a 40-bit integer. Adding a half and
    // taking the floor rounds it to the nearest unit, and the second ldexp scales it back.
    const double expected = std::ldexp(std::floor(std::ldexp(exact, 35) + 0.5L), -35);
    EXPECT_EQ(drag_step(1, 7), expected);
    // A double holds 53 significant bits, so the plain quotient differs, which proves that the
    // shortening takes place.
    EXPECT_NE(drag_step(1, 7), 180.0 / 7);
}

TEST(Drag, AMiddleDragEndsAtItsReleaseAndEveryReleaseButTheRightPicks)
{
    // Each row: presses and releases in order over the view, then a move across it; whether the
    // view turned, and which releases pick.
    struct Event {
        bool press;
        MouseButton button;
    };
    struct Case {
        const char* name;
        std::vector<Event> events;
        bool turns_after;
        std::vector<bool> picks;  // for each release, in order
    };
    const MouseButton L = MouseButton::left, R = MouseButton::right, M = MouseButton::middle;
    // A right release ends the drag in each row that has one, even a drag the middle button began.
    // A middle release ends it when only the middle button was pressed, but not while the right
    // one is still down.
    const Case cases[] = {
        {"middle press and release", {{true, M}, {false, M}}, false, {true}},
        {"middle held", {{true, M}}, true, {}},
        {"right press and release", {{true, R}, {false, R}}, false, {false}},
        {"right held", {{true, R}}, true, {}},
        {"middle released while the right holds the drag", {{true, R}, {true, M}, {false, M}}, true, {true}},
        {"right released while the middle holds the drag", {{true, M}, {true, R}, {false, R}}, false, {false}},
        {"middle then right released", {{true, R}, {true, M}, {false, M}, {false, R}}, false, {true, false}},
        {"left click during a right drag", {{true, R}, {true, L}, {false, L}}, true, {true}},
        {"a middle release with no drag", {{false, M}}, false, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drag d;
        Camera cam = at(0, 0);
        std::vector<bool> picks;
        bool left_held = false;
        for (const Event& e : c.events) {
            if (e.press) {
                // The held state is updated before the call, so a left press is already reported
                // as held when it arrives and a left release as no longer held.
                left_held = left_held || e.button == L;
                drag_press(d, kView, 100, 100, e.button, left_held, false);
            } else {
                left_held = left_held && e.button != L;
                picks.push_back(drag_release(d, e.button));
            }
        }
        drag_move(d, cam, kView, 200, 100, left_held);
        // The closing move spans 100 columns, about 40 degrees, so a nonzero angle means that the
        // drag was still running.
        EXPECT_EQ(cam.angle_y != 0, c.turns_after);
        EXPECT_EQ(picks, c.picks);
    }
}

TEST(Drag, AMiddlePressStartsADragAsARightOneDoesAndALeftPressNone)
{
    for (MouseButton b : {MouseButton::right, MouseButton::middle, MouseButton::left}) {
        SCOPED_TRACE(static_cast<int>(b));
        Drag d;
        drag_press(d, kView, 200, 100, b, b == MouseButton::left, false);
        EXPECT_EQ(d.dragging, b != MouseButton::left);
    }
}
