// What the window says besides the picture: the status line naming the selected element (and what
// a screen reader hears of it), the readouts after "Новая сцена", the window's place on the screen.
#include "core/readouts.h"
#include "gui/document.h"
#include "gui/platform/panel.h"
#include "gui/platform/speed_button.h"
#include "gui_fixture.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QScreen>

using namespace gui_test;

namespace {

class Status : public DemoWindowTest {
protected:
    std::string status() { return str(w().Panel_status->shown_text()); }
    std::string heard()
    {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w().Panel_status);
        return a ? str(a->text(QAccessible::Name)) : std::string("no accessible interface");
    }
};

}  // namespace

TEST_F(Status, TheStatusLineNamesTheSelectedElementAndAScreenReaderHearsIt)
{
    EXPECT_EQ(status(), "");
    click_view(front_pixel(w(), 7));
    ASSERT_EQ(selected_index(w()), 7);
    EXPECT_EQ(status(), "Элемент 8 из 13: цилиндр, радиус 10, высота 20");
    EXPECT_EQ(heard(), status());

    // ] selects the one after it in list order: the line follows the keyboard too.
    w().select_next(+1);
    EXPECT_EQ(status(), "Элемент 9 из 13: усечённый конус, радиусы 10 и 15, высота 10");
    EXPECT_EQ(heard(), status());

    // Deleted, nothing is selected; undone, it is back and named again.
    QTest::mouseClick(w().sb_del, Qt::LeftButton);
    EXPECT_EQ(status(), "");
    EXPECT_EQ(heard(), "");
    w().document->undo();
    EXPECT_EQ(status(), "Элемент 9 из 13: усечённый конус, радиусы 10 и 15, высота 10");
}

TEST_F(Status, AfterNewSceneTheReadoutsShowNumbers)
{
    w().document->new_scene();
    for (QLabel* label : {w().l_z, w().l_x1, w().l_y1, w().l_x2, w().l_y2, w().l_x3, w().l_y3}) {
        SCOPED_TRACE(str(label->objectName()));
        bool number = false;
        label->text().toLongLong(&number);
        EXPECT_TRUE(number) << str(label->text());
    }
    EXPECT_EQ(str(w().l_x2->text()), "30");
    EXPECT_EQ(str(w().l_z->text()), str(QString::number(core::distance_readout(w().state().camera().shift_z))));
}

TEST_F(Status, TheWindowKeepsItsPlaceWhereItFitsElseMovesJustEnough)
{
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        GTEST_SKIP() << "a Wayland compositor places the windows, not the program";
    const QRect area = w().screen()->availableGeometry();
    const QRect frame = w().frameGeometry();
    const QRect design(QPoint(159, 168), frame.size());
    if (area.contains(design)) {
        EXPECT_EQ(frame.topLeft(), design.topLeft());
    } else {
        EXPECT_TRUE(area.contains(frame))
            << ::testing::PrintToString(frame) << " on " << ::testing::PrintToString(area);
        // Just enough: an edge it was moved by touches the area's edge.
        if (frame.y() != design.y()) {
            EXPECT_EQ(frame.bottom(), area.bottom());
        }
        if (frame.x() != design.x()) {
            EXPECT_EQ(frame.right(), area.right());
        }
    }
}
