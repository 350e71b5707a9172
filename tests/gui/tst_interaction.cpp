// Driving the main window with the mouse and the keyboard: held step commands, keys, the rotation
// drag, the animation, levelling, the mouse readouts, picking, deleting and adding elements.
#include "gui_fixture.h"

#include "gui/application.h"
#include "gui/key_bindings.h"
#include "gui/platform/bit_button.h"
#include "gui/platform/panel.h"
#include "gui/platform/speed_button.h"
#include "gui/platform/spin_edit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <climits>
#include <functional>
#include <vector>

using namespace gui_test;

namespace {

class Interaction : public DemoWindowTest {
protected:
    void press_key(Qt::Key key) { QTest::keyPress(key_target(w()), key); }
    void release_key(Qt::Key key) { QTest::keyRelease(key_target(w()), key); }
    void click_key(Qt::Key key) { QTest::keyClick(key_target(w()), key); }

    /// A mouse move over the view with the given buttons held, delivered at once (QTest's moves
    /// without buttons go through the real cursor and arrive some time later).
    void move_mouse(QPoint pos, Qt::MouseButtons held = Qt::NoButton)
    {
        QMouseEvent e(QEvent::MouseMove, pos, w().DC->mapToGlobal(pos), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(w().DC, &e);
    }

    /// Red pixels of the selection colour within a few pixels of pos in the current picture.
    int red_near(QPoint pos) { return count_pixels(grab(), QRect(pos - QPoint(5, 5), QSize(11, 11)), is_red); }

    QPoint front_pixel(std::size_t index) { return gui_test::front_pixel(w(), index); }
};

constexpr std::size_t kTower = 7;  // the upright cylinder in the middle of the tower
constexpr std::size_t kTop = 12;   // the hemisphere on top

}  // namespace

TEST_F(Interaction, HeldSpeedButtonRepeatsItsStepUntilReleasedWhicheverMouseButton)
{
    for (Qt::MouseButton button : {Qt::RightButton, Qt::LeftButton}) {
        SCOPED_TRACE(button == Qt::LeftButton ? "left button" : "right button");
        const float start = w().state().camera().shift_x;
        QSignalSpy ticks(w().Timer_dop, &platform::Timer::tick);
        QTest::mousePress(w().sb_left, button);
        EXPECT_EQ(w().state().camera().shift_x, start - 1);  // one step at once
        EXPECT_EQ(w().move_mode, core::mode_left);
        EXPECT_TRUE(w().Timer_dop->enabled());

        // One more step a tick of the repeat timer, however late the ticks come.
        ASSERT_TRUE(wait_until([&] { return ticks.count() >= 3; }, 5000));
        EXPECT_EQ(w().state().camera().shift_x, start - 1 - static_cast<float>(ticks.count()));

        QTest::mouseRelease(w().sb_left, button);
        EXPECT_FALSE(w().Timer_dop->enabled());
        const float released = w().state().camera().shift_x;
        QTest::qWait(450);
        EXPECT_EQ(w().state().camera().shift_x, released);
    }
}

TEST_F(Interaction, ViewAndStepButtonsAnswerToTheLeftRightAndMiddleButtonsOnly)
{
    quiet();
    struct Case {
        const char* name;
        Qt::MouseButton button;
        bool picks;  // a click on the view selects what it shows there
        bool drags;  // a press on the view starts the turning drag
        bool steps;  // a press on a step button steps at once and repeats until the release
    };
    const Case cases[] = {
        {"left", Qt::LeftButton, true, false, true},         {"right", Qt::RightButton, false, true, true},
        {"middle", Qt::MiddleButton, true, true, true},      {"back", Qt::BackButton, false, false, false},
        {"forward", Qt::ForwardButton, false, false, false}, {"extra", Qt::ExtraButton4, false, false, false},
    };
    const QPoint empty(5, 40);  // the top-left corner of the view holds no part of the scene
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From no selection and no drag.
        click_view(empty);
        QTest::mouseClick(w().DC, Qt::RightButton, {}, empty);
        ASSERT_EQ(selected_index(w()), -1);
        ASSERT_FALSE(w().drag.dragging);

        const QPoint tower = front_pixel(kTower);
        QTest::mousePress(w().DC, c.button, {}, tower);
        EXPECT_EQ(w().drag.dragging, c.drags);
        QTest::mouseRelease(w().DC, c.button, {}, tower);
        EXPECT_EQ(selected_index(w()) == int(kTower), c.picks);

        const float x = w().state().camera().shift_x;
        QTest::mousePress(w().sb_left, c.button);
        EXPECT_EQ(w().state().camera().shift_x, c.steps ? x - 1 : x);
        EXPECT_EQ(w().Timer_dop->enabled(), c.steps);
        EXPECT_EQ(w().sb_left->isDown(), c.steps);
        QTest::mouseRelease(w().sb_left, c.button);
        EXPECT_FALSE(w().Timer_dop->enabled());
        EXPECT_FALSE(w().sb_left->isDown());
    }
}

TEST_F(Interaction, KeysPanAndZoomAndOnlyTheRealReleaseStopsTheRepeat)
{
    const float x = w().state().camera().shift_x;
    click_key(Qt::Key_Right);
    EXPECT_EQ(w().state().camera().shift_x, x + 1);

    const float z = w().state().camera().shift_z;
    click_key(Qt::Key_Delete);
    EXPECT_EQ(w().state().camera().shift_z, z + 1);
    EXPECT_EQ(str(w().l_z->text()), str(QString::number(std::nearbyint(double(z + 1)))));

    // A held key's auto-repeat arrives as release and press pairs: the repeat must go on.
    press_key(Qt::Key_Left);
    ASSERT_TRUE(w().Timer_dop->enabled());
    QKeyEvent repeat_release(QEvent::KeyRelease, Qt::Key_Left, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(key_target(w()), &repeat_release);
    EXPECT_TRUE(w().Timer_dop->enabled());
    release_key(Qt::Key_Left);
    EXPECT_FALSE(w().Timer_dop->enabled());
}

TEST_F(Interaction, KeyReachesTheFocusedControlAsWell)
{
    SKIP_WITHOUT_FOCUS();
    w().activateWindow();
    (void)QTest::qWaitForWindowActive(&w());
    w().se_shag->lineEdit()->setFocus();
    ASSERT_EQ(w().focusWidget(), w().se_shag);

    // Left pans and moves the field's cursor; Up and Down are the field's own there.
    w().se_shag->lineEdit()->setCursorPosition(1);
    const float x = w().state().camera().shift_x;
    click_key(Qt::Key_Left);
    EXPECT_EQ(w().se_shag->lineEdit()->cursorPosition(), 0);
    EXPECT_EQ(w().state().camera().shift_x, x - 1);
}

TEST_F(Interaction, PageKeysInAFieldTurnTheViewAndLeaveTheFieldAlone)
{
    SKIP_WITHOUT_FOCUS();
    w().activateWindow();
    (void)QTest::qWaitForWindowActive(&w());
    w().se_ugol->set_value(5);

    struct Case {
        const char* name;
        platform::SpinEdit* Tdemo_gl::*field;
        Qt::Key key;
        float core::Camera::*angle;
    };
    const Case cases[] = {
        {"Page Up in Угол", &Tdemo_gl::se_ugol, Qt::Key_PageUp, &core::Camera::angle_x},
        {"Page Down in Угол", &Tdemo_gl::se_ugol, Qt::Key_PageDown, &core::Camera::angle_y},
        {"Page Up in Шаг", &Tdemo_gl::se_shag, Qt::Key_PageUp, &core::Camera::angle_x},
        {"Page Down in Шаг", &Tdemo_gl::se_shag, Qt::Key_PageDown, &core::Camera::angle_y},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SpinEdit* field = w().*c.field;
        field->setFocus();
        ASSERT_EQ(w().focusWidget(), field);
        const QString text = field->lineEdit()->text();
        const float angle = w().state().camera().*c.angle;
        for (int i = 0; i < 3; ++i) click_key(c.key);
        // Each press turns by the same 5 degrees: the field did not take the key.
        EXPECT_EQ(w().state().camera().*c.angle, angle - 15);
        EXPECT_EQ(str(field->lineEdit()->text()), str(text));
    }
}

TEST_F(Interaction, RightDragTurnsTheViewByHalfATurnPerViewWidth)
{
    quiet();  // no step of the repeat timer's to refresh the readouts
    const QPoint from(100, 150);
    const QPoint to(100 + 446 / 2, 150);
    const float ay = w().state().camera().angle_y, ax = w().state().camera().angle_x;
    auto projected = [this] {
        QStringList shown;
        for (QLabel* l : {w().l_x1, w().l_y1, w().l_x2, w().l_y2, w().l_x3, w().l_y3}) shown << l->text();
        return shown;
    };
    const QStringList before = projected();

    QTest::mousePress(w().DC, Qt::RightButton, {}, from);
    EXPECT_TRUE(w().drag.dragging);
    move_mouse(to, Qt::RightButton);
    EXPECT_NEAR(w().state().camera().angle_y, ay + 90, 1e-4);
    EXPECT_EQ(w().state().camera().angle_x, ax);

    // With the left button held as well, moves turn nothing.
    move_mouse(to + QPoint(40, 30), Qt::RightButton | Qt::LeftButton);
    EXPECT_NEAR(w().state().camera().angle_y, ay + 90, 1e-4);
    EXPECT_EQ(w().state().camera().angle_x, ax);

    // Moving down turns about the x axis; the whole difference since the last step counts.
    move_mouse(to + QPoint(0, 315 / 5), Qt::RightButton);
    EXPECT_NEAR(w().state().camera().angle_x, ax + 36, 1e-4);

    QTest::mouseRelease(w().DC, Qt::RightButton, {}, to + QPoint(0, 315 / 5));
    EXPECT_FALSE(w().drag.dragging);
    const core::Camera after = w().state().camera();
    move_mouse(from);
    EXPECT_EQ(w().state().camera().angle_x, after.angle_x);
    EXPECT_EQ(w().state().camera().angle_y, after.angle_y);
    EXPECT_EQ(projected(), before) << "a turn with the mouse leaves the readouts as they were";
}

TEST_F(Interaction, AnimationSpinsTheViewAndKeysWaitMeanwhile)
{
    const core::Camera start = w().state().camera();
    QTest::mouseClick(w().Button1, Qt::LeftButton);
    ASSERT_TRUE(w().Timer->enabled());
    ASSERT_TRUE(wait_until([&] { return w().state().camera().angle_x != start.angle_x; }, 1000));
    EXPECT_EQ(w().state().camera().angle_x, start.angle_x + 5);
    EXPECT_EQ(w().state().camera().angle_y, start.angle_y + 10);

    click_key(Qt::Key_Right);
    QTest::mousePress(w().sb_up, Qt::LeftButton);
    QTest::mouseRelease(w().sb_up, Qt::LeftButton);
    EXPECT_EQ(w().state().camera().shift_x, start.shift_x);
    EXPECT_EQ(w().state().camera().shift_y, start.shift_y);

    QTest::mouseClick(w().Button1, Qt::LeftButton);
    EXPECT_FALSE(w().Timer->enabled());
}

TEST_F(Interaction, LevellingResetsTurnsAndPanButKeepsTheDistance)
{
    click_key(Qt::Key_Right);
    click_key(Qt::Key_Up);
    click_key(Qt::Key_Insert);
    const float z = w().state().camera().shift_z;
    const QString l_z = w().l_z->text();

    QTest::mouseClick(w().Button2, Qt::LeftButton);
    EXPECT_EQ(w().state().camera(), (core::Camera{0, 0, 0, 0, z}));
    EXPECT_EQ(w().l_z->text(), l_z);
}

TEST_F(Interaction, MouseReadoutsCountFromTheViewCentre)
{
    struct Case {
        const char* name;
        QPoint pos;
        const char* x;
        const char* y;
    };
    const Case cases[] = {
        {"centre", {223, 187}, "0", "0"},
        {"one pixel left", {222, 187}, "-1", "0"},
        {"one pixel up and right", {224, 186}, "1", "1"},
        {"top-left corner of the view", {0, 31}, "-223", "156"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        move_mouse(c.pos);
        EXPECT_EQ(str(w().l_x->text()), c.x);
        EXPECT_EQ(str(w().l_y->text()), c.y);
    }
}

TEST_F(Interaction, LeftClickSelectsTheTowerAndDeleteRemovesIt)
{
    quiet();
    const QPoint at = front_pixel(kTower);
    const int red_before = red_near(at);

    click_view(at);
    ASSERT_EQ(active_count(w()), 1);
    EXPECT_TRUE(w().state().scene()[kTower].active);
    EXPECT_FALSE(add_pending);
    EXPECT_GT(red_near(at), red_before + 40);  // drawn in the selection colour

    // Delete with the tower selected removes it, and only it.
    const core::TElement* tower = &w().state().scene()[kTower];
    QTest::mouseClick(w().sb_del, Qt::LeftButton);
    ASSERT_EQ(w().state().scene().size(), 12u);
    EXPECT_EQ(active_count(w()), 0);
    for (const core::TElement& e : w().state().scene()) EXPECT_NE(&e, tower);

    // With nothing selected it does nothing, not even a repaint.
    std::vector<const core::TElement*> before;
    for (const core::TElement& e : w().state().scene()) before.push_back(&e);
    QTest::qWait(30);
    const int frames = w().DC->frames();
    QTest::mouseClick(w().sb_del, Qt::LeftButton);
    QTest::qWait(60);
    ASSERT_EQ(w().state().scene().size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(&w().state().scene()[i], before[i]);
    EXPECT_EQ(w().DC->frames(), frames);
}

TEST_F(Interaction, ClickingEmptySpaceClearsTheSelectionAndThenSelectsAgain)
{
    const QPoint tower = front_pixel(kTower);
    click_view(tower);
    ASSERT_EQ(active_count(w()), 1);

    click_view(QPoint(5, 40));  // the top-left corner of the view holds no part of the scene
    EXPECT_EQ(active_count(w()), 0);
    EXPECT_EQ(w().state().scene().size(), 13u);

    click_view(tower);
    EXPECT_TRUE(w().state().scene()[kTower].active);
}

TEST_F(Interaction, ConfirmedAddAttachesANewElementAtTheNextClick)
{
    confirm_add({core::kind_cone, 5, 3, 10, 100, 50, 0});
    ASSERT_TRUE(add_pending);
    EXPECT_EQ(w().state().scene().size(), 13u);  // the dialog itself adds nothing

    const core::TSurfacePoint at = front_point(w(), kTop);
    click_view(on_screen(w(), at.pos).pixel);

    ASSERT_EQ(w().state().scene().size(), 14u);
    EXPECT_FALSE(add_pending);
    EXPECT_EQ(active_count(w()), 0);
    const core::TElement& e = w().state().scene().back();
    EXPECT_EQ(e.kind, core::kind_cone);
    EXPECT_EQ(e.r1, 5.0);
    EXPECT_EQ(e.r2, 3.0);
    EXPECT_TRUE(e.cap_base);
    EXPECT_TRUE(e.cap_top);
    EXPECT_NEAR(double(e.red.value()), 1.0, 1e-9);
    EXPECT_NEAR(double(e.green.value()), 0.5, 1e-9);
    EXPECT_NEAR(double(e.blue.value()), 0.0, 1e-9);
    EXPECT_VEC_NEAR(e.p_start, at.base, 1e-9);
    EXPECT_VEC_NEAR(e.p_end, at.base + 10 * at.normal, 1e-9);
    EXPECT_GE(e.cache.bound_radius, 0);  // compiled with the scene, so it can be picked in turn
}

TEST_F(Interaction, AnAddWaitingForItsClickShowsACrossOverTheViewAndAPrompt)
{
    EXPECT_EQ(w().DC->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(str(w().Panel_status->shown_text()), "");

    confirm_add({core::kind_cone, 5, 3, 10});
    ASSERT_TRUE(add_pending);
    EXPECT_EQ(w().DC->cursor().shape(), Qt::CrossCursor);
    const std::string prompt = str(w().Panel_status->shown_text());
    EXPECT_NE(prompt.find("Щёлкните точку на поверхности"), std::string::npos) << prompt;

    // Other actions, and leaving the dialog once more, keep the add waiting and saying so.
    click_key(Qt::Key_Right);
    QTest::mouseClick(w().Button2, Qt::LeftButton);
    add_through_dialog(&TForm_add::BitBtn2);
    EXPECT_EQ(str(w().Panel_status->shown_text()), prompt);
    EXPECT_EQ(w().DC->cursor().shape(), Qt::CrossCursor);

    click_view(front_pixel(kTop));
    ASSERT_EQ(w().state().scene().size(), 14u);
    EXPECT_EQ(w().DC->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(str(w().Panel_status->shown_text()), "");
}

TEST_F(Interaction, RefusedAttachSaysWhyUntilTheNextAction)
{
    struct Case {
        const char* name;
        bool cone;
        int r1, h;
        const char* reason;  // a part of the message
        std::function<void()> next_action;
    };
    const Case cases[] = {
        {"the dialog's own values, all 0", false, 0, 0, "высоте 0", [&] { click_key(Qt::Key_Left); }},
        {"a hemisphere of radius 0", false, 0, 10, "радиуса 0",
         [&] { QTest::mouseClick(w().Button2, Qt::LeftButton); }},
        {"a cone of height 0", true, 5, 0, "высоте 0", [&] { click_view(QPoint(5, 40)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        confirm_add({c.cone ? core::kind_cone : core::kind_hemisphere, c.r1, c.r1, c.h});
        ASSERT_TRUE(add_pending);

        click_view(front_pixel(kTop));
        EXPECT_EQ(w().state().scene().size(), 13u);
        EXPECT_FALSE(add_pending);
        EXPECT_EQ(w().DC->cursor().shape(), Qt::ArrowCursor);
        const std::string message = str(w().Panel_status->shown_text());
        EXPECT_NE(message.find("Элемент не добавлен"), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(str(w().Panel_status->accessibleName()), message);

        move_mouse(QPoint(200, 200));  // a move is no action
        EXPECT_EQ(str(w().Panel_status->shown_text()), message);
        c.next_action();
        EXPECT_EQ(str(w().Panel_status->shown_text()), "");
    }
    // The window stays whole: the scene still draws and picks.
    click_view(front_pixel(kTop));
    EXPECT_EQ(active_count(w()), 1);
}

TEST_F(Interaction, LeavingTheAddDialogKeepsAPendingAddAsItWas)
{
    for (bool pending : {true, false}) {
        SCOPED_TRACE(pending ? "an add was pending" : "no add was pending");
        add_pending = pending;
        add_through_dialog(&TForm_add::BitBtn2);
        EXPECT_EQ(add_pending, pending);
    }
}

TEST_F(Interaction, MissWithAnAddPendingAddsNothingAndDropsTheAdd)
{
    confirm_add({core::kind_hemisphere, 0, 0, 10});
    ASSERT_TRUE(add_pending);

    click_view(QPoint(5, 40));
    EXPECT_EQ(w().state().scene().size(), 13u);
    EXPECT_FALSE(add_pending);
    // The prompt and the cross go; the status line says the click missed.
    EXPECT_EQ(str(w().Panel_status->shown_text()), "Добавление отменено: щелчок мимо поверхности");
    EXPECT_EQ(w().DC->cursor().shape(), Qt::ArrowCursor);

    // The next click selects as usual.
    click_view(front_pixel(kTower));
    EXPECT_EQ(w().state().scene().size(), 13u);
    EXPECT_TRUE(w().state().scene()[kTower].active);
}

TEST_F(Interaction, IntegerOverflowInAHandlerIsReportedAndTheWindowGoesOn)
{
    quiet();
    std::vector<QString> reported;
    Application::set_reporter([&](const QString& text) { reported.push_back(text); });

    // A view placed beyond any real window makes the mouse offset leave 32 bits.
    w().state().set_viewport({0, INT32_MAX, 0, INT32_MAX});
    move_mouse(QPoint(10, 40));
    w().FormResize();
    Application::set_reporter({});

    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(str(reported[0]), "Целочисленное переполнение.");

    EXPECT_EQ(w().state().viewport().vp_h, 315);
    move_mouse(QPoint(223, 187));
    EXPECT_EQ(str(w().l_x->text()), "0");
    EXPECT_EQ(str(w().l_y->text()), "0");
    click_key(Qt::Key_Right);
    EXPECT_EQ(w().state().camera().shift_x, 1.0f);
}

TEST(KeyBindings, KeysMapToTheirCommands)
{
    const std::pair<int, std::int32_t> keys[] = {
        {37, core::mode_left}, {39, core::mode_right}, {38, core::mode_up},   {40, core::mode_down},
        {46, core::mode_to},   {45, core::mode_from},  {36, core::mode_arxp}, {33, core::mode_arxm},
        {35, core::mode_aryp}, {34, core::mode_arym},  {16, core::mode_none}, {0, core::mode_none},
        {65, core::mode_none},
    };
    for (auto [vk, mode] : keys) EXPECT_EQ(key_move_mode(vk), mode) << vk;
}
