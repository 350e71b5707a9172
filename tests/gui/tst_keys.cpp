// The scene's keys reach the scene wherever the focus is: arrows never move it between controls,
// Up and Down step only a field the user went into, the view takes the focus from a click and
// from Escape in a field, and the window's commands work while no field is being edited.
#include "gui_fixture.h"

#include "gui/platform/bit_button.h"
#include "gui/platform/speed_button.h"
#include "gui/platform/spin_edit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

using namespace gui_test;

namespace {

class Keys : public DemoWindowTest {
protected:
    void SetUp() override
    {
        DemoWindowTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        SKIP_WITHOUT_FOCUS();
        w().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    }

    // A key as the user types it: to whatever has the focus at that moment.
    void type(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(key_target(w()), key, mods); }

    // What X11 sends while a key is held: a press, then auto-repeated release and press pairs.
    void hold(Qt::Key key, int repeats)
    {
        QTest::keyPress(key_target(w()), key);
        for (int i = 0; i < repeats; ++i) {
            for (QEvent::Type t : {QEvent::KeyRelease, QEvent::KeyPress}) {
                QKeyEvent e(t, key, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(key_target(w()), &e);
            }
        }
        QTest::keyRelease(key_target(w()), key);
    }

    QWidget* focus() { return QApplication::focusWidget(); }
    bool focus_in(QWidget* field) { return field->hasFocus() || field->isAncestorOf(focus()); }
};

}  // namespace

TEST_F(Keys, HoldingDownFromStartPansSteadilyAndLeavesTheStepAlone)
{
    // Three seconds of X11's 25 repeats a second, sent at once.
    constexpr int kRepeats = 75;
    QWidget* const at_start = focus();
    const float y = w().state().camera().shift_y;
    hold(Qt::Key_Down, kRepeats);
    EXPECT_EQ(w().se_shag->read_value(), 1);
    EXPECT_EQ(focus(), at_start);
    // One step of 1 for the press and for each repeat: the same direction, the same size throughout.
    EXPECT_EQ(w().state().camera().shift_y, y - (kRepeats + 1));
}

TEST_F(Keys, ArrowsNeverMoveTheFocusFromAControl)
{
    for (QWidget* control : std::initializer_list<QWidget*>{w().Button1, w().Button2, w().bb_cansel}) {
        SCOPED_TRACE(str(control->objectName()));
        control->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focus(), control);
        for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
            type(key);
            EXPECT_EQ(focus(), control) << "after key " << key;
        }
    }
}

TEST_F(Keys, LeftThenSpaceLeavesTheProgramOpen)
{
    // Closing is the button before it in the tab order: the arrow used to carry the focus there.
    w().Button1->setFocus(Qt::TabFocusReason);
    type(Qt::Key_Left);
    type(Qt::Key_Space);
    EXPECT_TRUE(w().isVisible());
    // Space pressed the button that had the focus: the spin turned on.
    EXPECT_TRUE(w().Timer->enabled());
    w().Timer->set_enabled(false);
}

TEST_F(Keys, UpAndDownStepAFieldTheUserWentIntoAndNotTheView)
{
    w().Button1->setFocus(Qt::TabFocusReason);
    type(Qt::Key_Tab);
    ASSERT_TRUE(focus_in(w().se_shag));
    const core::Camera camera = w().state().camera();
    type(Qt::Key_Up);
    type(Qt::Key_Up);
    EXPECT_EQ(w().se_shag->read_value(), 3);
    type(Qt::Key_Down);
    EXPECT_EQ(w().se_shag->read_value(), 2);
    EXPECT_EQ(w().state().camera(), camera) << "the view stayed";
    EXPECT_TRUE(focus_in(w().se_shag));

    // Escape hands the focus to the view, where Down pans by the new step.
    type(Qt::Key_Escape);
    EXPECT_EQ(focus(), w().DC);
    type(Qt::Key_Down);
    EXPECT_EQ(w().state().camera().shift_y, camera.shift_y - 2);
    EXPECT_EQ(w().se_shag->read_value(), 2);
}

TEST_F(Keys, AfterADeleteDownDownAClickInTheViewAndUndoGiveTheElementBack)
{
    const std::size_t count = w().state().scene().size();
    click_view(front_pixel(w(), 7));
    ASSERT_EQ(selected_index(w()), 7);
    QTest::mouseClick(w().sb_del, Qt::LeftButton);
    ASSERT_EQ(w().state().scene().size(), count - 1);
    type(Qt::Key_Down);
    type(Qt::Key_Down);
    click_view(view_rect(w()).topLeft() + QPoint(5, 5));  // on the background: selects nothing
    EXPECT_EQ(focus(), w().DC);
    type(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w().state().scene().size(), count);
}

TEST_F(Keys, TheWindowsCommandsWorkFromAFieldNotBeingEdited)
{
    const std::size_t count = w().state().scene().size();
    click_view(front_pixel(w(), 7));
    QTest::mouseClick(w().sb_del, Qt::LeftButton);
    ASSERT_EQ(w().state().scene().size(), count - 1);

    // A click puts the focus into Угол; its text is as it was, so Ctrl+Z is the scene's undo.
    QTest::mouseClick(w().se_ugol->lineEdit(), Qt::LeftButton);
    ASSERT_TRUE(focus_in(w().se_ugol));
    type(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w().state().scene().size(), count);

    // Once the user types in it, Ctrl+Z undoes the typing and leaves the scene.
    w().se_ugol->lineEdit()->selectAll();
    QTest::keyClicks(w().se_ugol->lineEdit(), QStringLiteral("7"));
    ASSERT_EQ(str(w().se_ugol->lineEdit()->text()), "7");
    type(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(str(w().se_ugol->lineEdit()->text()), "1");
    EXPECT_EQ(w().state().scene().size(), count);
}
