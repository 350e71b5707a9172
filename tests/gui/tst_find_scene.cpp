// Finding the scene again in the real window: "Показать всё" and the selection's, the view presets
// and the start view on their keys and in the view menu's "Вид", the wheel zooming toward the mouse
// and Shift with a right or middle drag panning with it.
#include "core/readouts.h"
#include "gui/view_menu.h"
#include "gui_fixture.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>

using namespace gui_test;

namespace {

// Drives the demo window through its actions, key clicks and hand-built mouse and wheel events,
// then checks the camera and where scene points land in the view. The camera in w().state() is
// what ties the steps together: a test changes it, lets the window act on it and reads it again.
// on_screen projects a point with the camera of that moment, so a pixel taken before a move serves
// as the reference for a fresh call after it.
class FindScene : public DemoWindowTest {
protected:
    QAction* action(const char* id) { return w().findChild<QAction*>(QString::fromLatin1(id)); }

    // The centre of the scene's elements' front points as they land, and whether all are in the view.
    bool all_in_view()
    {
        // Stops at the first point outside the view. A scene without elements would also give
        // true, so the answer only means something for a scene known to have some.
        const QRect view = view_rect(w());
        for (std::size_t i = 0; i < w().state().scene().size(); ++i)
            for (const core::TSurfacePoint& p : core::surface_points(w().state().scene()[i]))
                if (!view.contains(on_screen(w(), p.pos).pixel))
                    return false;
        return true;
    }

    // The expected texts are worked out from the current camera, so this shows only that the
    // labels agree with it. Whether the camera itself is right has to be checked separately.
    void expect_readouts_follow()
    {
        EXPECT_EQ(str(w().l_z->text()), str(QString::number(core::distance_readout(w().state().camera().shift_z))));
        EXPECT_EQ(str(w().l_x2->text()), str(QString::number(std::lround(w().state().camera().angle_x))));
        EXPECT_EQ(str(w().l_y2->text()), str(QString::number(std::lround(w().state().camera().angle_y))));
    }

    // button is the one whose state changes and held is the set still down after the event: a move
    // passes Qt::NoButton with the held one, a release the reverse. sendEvent returns after
    // delivery, so the camera can be read on the next line.
    void mouse(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(at), QPointF(w().DC->mapToGlobal(at)), button, held, mods);
        QApplication::sendEvent(w().DC, &e);
    }
};

}  // namespace

TEST_F(FindScene, ShowAllBringsALostSceneBackWholeAndFillingTheViewWithTheAnglesKept)
{
    change_camera(w(), [](core::Camera& c) { c.shift_x = 2000, c.angle_x = 50, c.shift_z = -5000; });
    // Without this guard a "fit_all" that did nothing could still pass the check after it.
    ASSERT_FALSE(all_in_view());
    action("fit_all")->trigger();
    EXPECT_EQ(w().state().camera().angle_x, 50);
    EXPECT_EQ(w().state().camera().angle_y, 30);
    EXPECT_TRUE(all_in_view());
    // Filling: the scene spans most of the view one way or the other.
    int lo_x = INT_MAX, hi_x = INT_MIN, lo_y = INT_MAX, hi_y = INT_MIN;
    for (const core::TElement& e : w().state().scene())
        for (const core::TSurfacePoint& p : core::surface_points(e)) {
            const QPoint px = on_screen(w(), p.pos).pixel;
            lo_x = std::min(lo_x, px.x()), hi_x = std::max(hi_x, px.x());
            lo_y = std::min(lo_y, px.y()), hi_y = std::max(hi_y, px.y());
        }
    // The larger share counts because a fit is limited by one side: a span of 300 by 100 gives
    // 0.67 and 0.32 and passes. The .0 keeps the division from truncating to 0.
    EXPECT_GT(std::max((hi_x - lo_x) / 446.0, (hi_y - lo_y) / 315.0), 0.6);
    expect_readouts_follow();
    // The checks above work on projected numbers; this one asks whether the scene was really
    // drawn.
    EXPECT_GT(count_pixels(grab(), view_rect(w()), [](QRgb c) { return !is_black(c); }), 5000);
}

TEST_F(FindScene, ShowSelectedCentresTheSelectedElementAndNothingSelectedLeavesTheCamera)
{
    const core::Camera start = w().state().camera();
    action("fit_selection")->trigger();
    EXPECT_EQ(w().state().camera(), start) << "nothing selected";
    w().state().select(12);
    action("fit_selection")->trigger();
    const QPoint centre = view_rect(w()).center();
    const core::TElement& top = w().state().scene()[12];
    const QPoint at = on_screen(w(), (top.p_start + top.p_end) * 0.5).pixel;
    // manhattanLength adds both offsets, so 25 across and 15 down is just allowed.
    EXPECT_LE((at - centre).manhattanLength(), 40) << "near the view's centre";
    // shift_z is negative in front of the scene, so a greater value means a shorter distance.
    EXPECT_GT(w().state().camera().shift_z, start.shift_z) << "nearer than the whole scene";
}

TEST_F(FindScene, PresetsAndTheStartViewOnTheirKeysAndInTheViewMenu)
{
    SKIP_WITHOUT_FOCUS();
    w().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    // Copied before the pan of 15 below, so the start view's key has to undo the pan as well as
    // the angles.
    const core::Camera start = w().state().camera();
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        float ax, ay;
    };
    // Opposite views share a key and differ by Ctrl. KeypadModifier makes these the numeric pad's
    // digits, not those of the top row.
    const Case cases[] = {
        {"front", Qt::Key_1, Qt::KeypadModifier, 0, 0},
        {"back", Qt::Key_1, Qt::KeypadModifier | Qt::ControlModifier, 0, 180},
        {"right", Qt::Key_3, Qt::KeypadModifier, 0, -90},
        {"left", Qt::Key_3, Qt::KeypadModifier | Qt::ControlModifier, 0, 90},
        {"top", Qt::Key_7, Qt::KeypadModifier, 90, 0},
        {"bottom", Qt::Key_7, Qt::KeypadModifier | Qt::ControlModifier, -90, 0},
    };
    change_camera(w(), [](core::Camera& c) { c.shift_x = 15; });
    // The camera is not reset between rows, so a preset must set its angles and not add to them:
    // after "back" leaves 180, adding -90 would give 90 where "right" expects -90.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(key_target(w()), c.key, c.mods);
        EXPECT_EQ(w().state().camera().angle_x, c.ax);
        EXPECT_EQ(w().state().camera().angle_y, c.ay);
        EXPECT_EQ(w().state().camera().shift_x, 15) << "the pan stays";
        expect_readouts_follow();
    }
    QTest::keyClick(key_target(w()), Qt::Key_0, Qt::KeypadModifier);
    EXPECT_EQ(w().state().camera(), start);
    // F from the keyboard too.
    change_camera(w(), [](core::Camera& c) { c.shift_x = 3000; });
    QTest::keyClick(key_target(w()), Qt::Key_F);
    EXPECT_TRUE(all_in_view());

    // The view's menu holds them under "Вид", after a separator.
    auto* menu = w().DC->findChild<ViewMenu*>()->popup(QPoint(100, 100));
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> entries = menu->actions();
    const auto view = std::find_if(entries.begin(), entries.end(),
                                   [](QAction* a) { return a->menu() && a->menu()->title() == QStringLiteral("Вид"); });
    ASSERT_NE(view, entries.end());
    // The step back to view[-1] is valid only if the entry found is not the first.
    ASSERT_NE(view, entries.begin());
    EXPECT_TRUE(view[-1]->isSeparator());
    QMenu* sub = (*view)->menu();
    QStringList texts;
    for (QAction* a : sub->actions()) texts << a->text();
    EXPECT_EQ(str(texts.join(QStringLiteral("; "))),
              "Показать всё; Показать выбранный элемент; Вид спереди; Вид сзади; Вид справа; Вид слева; Вид сверху; "
              "Вид снизу; Начальный вид");
    menu->close();
}

TEST_F(FindScene, TheWheelZoomsTowardThePointUnderTheMouseWhichStaysThere)
{
    const core::TSurfacePoint p = front_point(w(), 12);
    const QPoint at = on_screen(w(), p.pos).pixel;
    const float z = w().state().camera().shift_z;
    // Two notches in and three out in one event leave a net turn of one notch out. A sum of zero
    // would bring the camera back to z and fail the check after the loop.
    for (int notch : {120, 120, -120 * 3}) {
        QWheelEvent e(QPointF(at), w().DC->mapToGlobal(QPointF(at)), {}, QPoint(0, notch), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w().DC, &e);
        // Measured against the first pixel each time, so drift cannot build up unseen from turn to
        // turn; one pixel is left for rounding.
        EXPECT_LE((on_screen(w(), p.pos).pixel - at).manhattanLength(), 1);
    }
    EXPECT_NE(w().state().camera().shift_z, z);
    EXPECT_NE(w().state().camera().shift_x, 0) << "a point off the centre: the view panned as it zoomed";
}

TEST_F(FindScene, ShiftWithARightOrMiddleDragPansThePointUnderTheMouseAlong)
{
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
        SCOPED_TRACE(button == Qt::RightButton ? "right" : "middle");
        // The pan of the first pass is still in place in the second, so the point, its pixel and
        // the camera are taken anew.
        const core::TSurfacePoint p = front_point(w(), 7);
        const QPoint from = on_screen(w(), p.pos).pixel;
        const core::Camera before = w().state().camera();
        mouse(QEvent::MouseButtonPress, button, button, from, Qt::ShiftModifier);
        const QPoint to = from + QPoint(40, -25);
        // The stop on the way catches a pan that adds the whole offset from the press on each
        // move: it would end at (50, -30) and not at (40, -25).
        mouse(QEvent::MouseMove, Qt::NoButton, button, from + QPoint(10, -5), Qt::ShiftModifier);
        mouse(QEvent::MouseMove, Qt::NoButton, button, to, Qt::ShiftModifier);
        EXPECT_LE((on_screen(w(), p.pos).pixel - to).manhattanLength(), 2);
        EXPECT_EQ(w().state().camera().angle_x, before.angle_x) << "no turn";
        EXPECT_EQ(w().state().camera().angle_y, before.angle_y) << "no turn";
        // The release comes without Shift, so the drag must end even if the key was let go first.
        mouse(QEvent::MouseButtonRelease, button, Qt::NoButton, to);
        EXPECT_FALSE(w().drag.dragging);
    }
    // Without Shift the same drag turns the view, as before.
    const float ay = w().state().camera().angle_y;
    mouse(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, QPoint(100, 150));
    mouse(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, QPoint(140, 150));
    mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton, QPoint(140, 150));
    EXPECT_NE(w().state().camera().angle_y, ay);
}
