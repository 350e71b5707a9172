// What a new user meets first: the toolkit's own texts in Russian, tooltips that say what a button
// does and its key, a window that cannot shrink past its controls, Tab going down the controls as
// they stand, a middle-button drag that ends with its button, the wheel, Escape, and selecting from
// the keyboard.
#include "gui_fixture.h"

#include "core/readouts.h"
#include "gui/application.h"
#include "gui/platform/bit_button.h"
#include "gui/platform/panel.h"
#include "gui/platform/speed_button.h"
#include "gui/platform/spin_edit.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QToolTip>
#include <QWheelEvent>

using namespace gui_test;

namespace {

class FirstUse : public DemoWindowTest {};

bool has_cyrillic(const QString& s)
{
    return std::any_of(s.begin(), s.end(), [](QChar c) { return c.script() == QChar::Script_Cyrillic; });
}

}  // namespace

TEST_F(FirstUse, AFieldsContextMenuIsInRussian)
{
    auto* app = dynamic_cast<Application*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    EXPECT_TRUE(app->toolkit_in_russian());

    // The menu a right click on "Шаг" opens, read while it is up and closed again.
    QStringList entries;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                entries << a->text();
        menu->close();
    });
    platform::SpinEdit* field = w().se_shag;
    const QPoint at = field->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
    QApplication::sendEvent(field, &event);

    ASSERT_GE(entries.size(), 6) << str(entries.join(" | "));
    for (const QString& entry : entries) {
        SCOPED_TRACE(str(entry));
        EXPECT_TRUE(has_cyrillic(entry));
    }
    EXPECT_FALSE(entries.filter(QStringLiteral("Копировать")).isEmpty()) << str(entries.join(" | "));
}

TEST_F(FirstUse, IconButtonsAndTheTwoTextButtonsSayWhatTheyDoAndTheirKey)
{
    struct Row {
        QWidget* button;
        const char* does;  // a word of what it does
        const char* key;   // its key, nullptr for none
    };
    const Row rows[] = {
        {w().sb_left, "влево", "стрелка влево"},
        {w().sb_right, "вправо", "стрелка вправо"},
        {w().sb_up, "вверх", "стрелка вверх"},
        {w().sb_down, "вниз", "стрелка вниз"},
        {w().sb_to, "Приблизить", "Delete"},
        {w().sb_from, "Отдалить", "Insert"},
        {w().sb_arxp, "оси X в плюс", "Home"},
        {w().sb_arxm, "оси X в минус", "Page Up"},
        {w().sb_aryp, "вертикальной оси в плюс", "End"},
        {w().sb_arym, "вертикальной оси в минус", "Page Down"},
        {w().sb_del, "Удалить", nullptr},
        {w().sb_add, "Добавить", nullptr},
        {w().Button1, "вращение", "Tab"},
        {w().Button2, "Выровнять", "Tab"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(str(row.button->objectName()));
        const QString tip = row.button->toolTip();
        EXPECT_TRUE(has_cyrillic(tip)) << str(tip);
        EXPECT_TRUE(tip.contains(QString::fromUtf8(row.does))) << str(tip);
        if (row.key) {
            EXPECT_TRUE(tip.contains(QString::fromUtf8(row.key))) << str(tip);
        }
    }
    // Every icon button of the top row has one.
    for (auto* b : w().Panel_rotate->findChildren<platform::SpeedButton*>()) {
        SCOPED_TRACE(str(b->objectName()));
        EXPECT_FALSE(b->toolTip().isEmpty());
    }

    // Hovering shows it.
    w().activateWindow();
    (void)QTest::qWaitForWindowActive(&w());
    const QPoint at = w().sb_to->rect().center();
    QHelpEvent hover(QEvent::ToolTip, at, w().sb_to->mapToGlobal(at));
    QApplication::sendEvent(w().sb_to, &hover);
    EXPECT_TRUE(wait_until([] { return QToolTip::isVisible(); }));
    EXPECT_EQ(str(QToolTip::text()), str(w().sb_to->toolTip()));
    QToolTip::hideText();

    // The delete button's description, spelt right; the stored hint is never shown.
    const QString description = w().sb_del->accessibleDescription();
    EXPECT_TRUE(description.contains(QStringLiteral("элемент"))) << str(description);
    EXPECT_FALSE(description.contains(QStringLiteral("елемент"))) << str(description);
    EXPECT_FALSE(w().sb_del->toolTip().contains(QStringLiteral("елемент")));
}

TEST_F(FirstUse, EveryControlShowsWholeAtTheSmallestSize)
{
    const QSize smallest = w().minimumSize();
    ASSERT_FALSE(smallest.isEmpty());
    w().resize(smallest - QSize(50, 50));  // asked for less, it stays at its minimum
    ASSERT_TRUE(
        wait_until([&] { return w().size() == smallest && w().panel_button->y() == w().Panel_rotate->height(); }));

    const QList<platform::Panel*> panels = {w().Panel_rotate, w().panel_button, w().Panel_status};
    for (platform::Panel* panel : panels) {
        SCOPED_TRACE(str(panel->objectName()));
        EXPECT_TRUE(w().rect().contains(panel->geometry()));
        for (QWidget* control : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            SCOPED_TRACE(str(control->objectName()));
            // Whole inside its panel, and so in the window, clear of the other panels.
            EXPECT_TRUE(panel->contentsRect().contains(control->geometry()))
                << testing::PrintToString(control->geometry());
        }
        for (platform::Panel* other : panels)
            if (other != panel) {
                EXPECT_FALSE(panel->geometry().intersects(other->geometry()));
            }
    }
    // The view keeps room to show the scene.
    EXPECT_GE(w().state().viewport().vp_w, 200);
    EXPECT_GE(w().state().viewport().vp_h, 200);
}

TEST_F(FirstUse, TabGoesDownTheControlsAsTheyStand)
{
    SKIP_WITHOUT_FOCUS();
    w().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    w().Button1->setFocus();
    const std::vector<QWidget*> expected = {w().se_shag, w().se_ugol, w().Button2, w().bb_cansel, w().Button1};
    for (QWidget* next : expected) {
        SCOPED_TRACE(str(next->objectName()));
        QTest::keyClick(key_target(w()), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        // A field's own editor takes the focus for it.
        while (focused && focused != next && focused->parentWidget() && focused->parentWidget() != w().panel_button)
            focused = focused->parentWidget();
        EXPECT_EQ(focused, next) << (focused ? str(focused->objectName()) : std::string("none"));
    }
    // That is the order they stand in, top to bottom.
    for (std::size_t i = 0; i + 2 < expected.size(); ++i) EXPECT_LT(expected[i]->y(), expected[i + 1]->y());
}

namespace {

// Sends what the mouse does over the view, with the buttons held after it.
void mouse(Tdemo_gl& w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPoint at)
{
    QMouseEvent e(type, QPointF(at), QPointF(w.DC->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w.DC, &e);
}

void wheel(Tdemo_gl& w, QPoint angle, QPoint pixels = {})
{
    const QPointF at = QPointF(view_rect(w).center());
    QWheelEvent e(at, w.DC->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.DC, &e);
}

// A key typed, press and release, as it comes with any layout (QTest knows no Cyrillic keys).
void key(Tdemo_gl& w, int qt_key, const QString& text = {})
{
    for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent e(type, qt_key, Qt::NoModifier, text);
        QApplication::sendEvent(key_target(w), &e);
    }
}

}  // namespace

TEST_F(FirstUse, TheMiddleButtonTurnsTheViewOnlyWhileHeldAndItsReleasePicks)
{
    quiet();
    struct Case {
        Qt::MouseButton button;
        bool release_picks;
    };
    const Case cases[] = {{Qt::MiddleButton, true}, {Qt::RightButton, false}};
    const core::Camera start = w().state().camera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button == Qt::MiddleButton ? "middle" : "right");
        w().state().set_camera(start);
        const QPoint on_element = on_screen(w(), front_point(w(), 7).pos).pixel;
        mouse(w(), QEvent::MouseButtonPress, c.button, c.button, on_element);
        const float before = w().state().camera().angle_y;
        mouse(w(), QEvent::MouseMove, Qt::NoButton, c.button, on_element + QPoint(40, 0));
        EXPECT_NE(w().state().camera().angle_y, before) << "held, the view turns";
        mouse(w(), QEvent::MouseMove, Qt::NoButton, c.button, on_element);  // back where it was pressed
        mouse(w(), QEvent::MouseButtonRelease, c.button, Qt::NoButton, on_element);
        EXPECT_EQ(active_count(w()), c.release_picks ? 1 : 0);
        const core::Camera released = w().state().camera();
        mouse(w(), QEvent::MouseMove, Qt::NoButton, Qt::NoButton, on_element + QPoint(60, 30));
        EXPECT_EQ(w().state().camera(), released) << "released, the view stays";
        EXPECT_FALSE(w().drag.dragging);
        w().set_active(0, 0);  // clear the selection for the next row
    }
}

TEST_F(FirstUse, TheWheelZoomsByNotchesAndTheReadoutsFollow)
{
    quiet();
    const float start = w().state().camera().shift_z;
    ASSERT_LT(start, 0);
    wheel(w(), {0, 120});
    EXPECT_FLOAT_EQ(w().state().camera().shift_z, start * 0.9f) << "a notch away: a tenth nearer";
    EXPECT_EQ(str(w().l_z->text()), std::to_string(core::distance_readout(w().state().camera().shift_z)));
    const core::Readouts r =
        core::set_label(w().state().camera(), w().state().scene().bounds, w().state().viewport().vp_h);
    EXPECT_EQ(w().l_x1->text().toLongLong(), r.ref1.x);

    wheel(w(), {0, -120});
    EXPECT_FLOAT_EQ(w().state().camera().shift_z, start);
    // A touchpad's fine deltas add up to a notch; nothing moves before.
    for (int i = 0; i < 2; ++i) {
        wheel(w(), {0, 40});
        EXPECT_FLOAT_EQ(w().state().camera().shift_z, start);
    }
    wheel(w(), {0, 40});
    EXPECT_FLOAT_EQ(w().state().camera().shift_z, start * 0.9f);
    wheel(w(), {0, 0}, {0, -30});
    wheel(w(), {0, 0}, {0, -30});
    EXPECT_FLOAT_EQ(w().state().camera().shift_z, start) << "touchpad pixels count too";
    // A sideways turn zooms nothing, and the spin keeps the camera to itself.
    wheel(w(), {120, 0});
    EXPECT_FLOAT_EQ(w().state().camera().shift_z, start);
    w().Button1Click();
    wheel(w(), {0, 120});
    EXPECT_FLOAT_EQ(w().state().camera().shift_z, start);
    w().Button1Click();
}

TEST_F(FirstUse, EscapeCancelsAPendingAddAndSaysSo)
{
    quiet();
    w().activateWindow();
    (void)QTest::qWaitForWindowActive(&w());
    // Without an add waiting it changes nothing.
    key(w(), Qt::Key_Escape);
    EXPECT_TRUE(w().Panel_status->shown_text().isEmpty());

    dialog().rb_conus->setChecked(true);
    dialog().se_h->set_value(20);
    add_through_dialog(&TForm_add::BitBtn1);
    ASSERT_TRUE(add_pending);
    EXPECT_EQ(w().DC->cursor().shape(), Qt::CrossCursor);
    key(w(), Qt::Key_Escape);
    EXPECT_FALSE(add_pending);
    EXPECT_TRUE(add_cancelled_text().contains(QStringLiteral("отменено")));
    EXPECT_NE(w().DC->cursor().shape(), Qt::CrossCursor);
    EXPECT_TRUE(wait_until([this] { return w().Panel_status->shown_text() == add_cancelled_text(); }))
        << str(w().Panel_status->shown_text());
    // The next click selects, as if no add had been asked for.
    const std::size_t count = w().state().scene().size();
    QTest::mouseClick(w().DC, Qt::LeftButton, {}, on_screen(w(), front_point(w(), 7).pos).pixel);
    EXPECT_EQ(w().state().scene().size(), count);
    EXPECT_EQ(active_count(w()), 1);
}

TEST_F(FirstUse, BracketsSelectThePreviousAndNextElementSoTheKeyboardCanDelete)
{
    quiet();
    w().activateWindow();
    (void)QTest::qWaitForWindowActive(&w());
    auto selected = [this] {
        for (std::size_t i = 0; i < w().state().scene().size(); ++i)
            if (w().state().scene()[i].active)
                return static_cast<int>(i);
        return -1;
    };
    const int last = static_cast<int>(w().state().scene().size()) - 1;
    struct Step {
        int qt_key;
        const char* text;
        int selected;
    };
    // ] and [, and the same keys under a Russian layout (х and ъ).
    const Step steps[] = {{Qt::Key_BracketRight, "]", 0},
                          {Qt::Key_BracketRight, "]", 1},
                          {Qt::Key_BracketLeft, "[", 0},
                          {Qt::Key_BracketLeft, "[", last},
                          {0x042A, "ъ", 0},
                          {0x0425, "х", last}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.text);
        const int frames = w().DC->frames();
        key(w(), s.qt_key, QString::fromUtf8(s.text));
        EXPECT_EQ(selected(), s.selected);
        EXPECT_EQ(active_count(w()), 1);
        EXPECT_TRUE(wait_until([&] { return w().DC->frames() > frames; })) << "the new selection is drawn";
    }
    // The view's menu deletes it, as the delete button does.
    const std::size_t count = w().state().scene().size();
    QAction* remove = w().DC->findChild<QAction*>(QStringLiteral("delete_selected"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(w().DC->actions().contains(remove));
    remove->trigger();
    EXPECT_EQ(w().state().scene().size(), count - 1);
    EXPECT_EQ(active_count(w()), 0);
}
