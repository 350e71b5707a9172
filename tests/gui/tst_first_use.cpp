// What a new user meets first: the toolkit's own texts in Russian, tooltips that say what a button
// does and its key, a window that cannot shrink past its controls, and Tab going down the controls
// as they stand.
#include "gui_fixture.h"

#include "gui/application.h"
#include "gui/platform/bit_button.h"
#include "gui/platform/panel.h"
#include "gui/platform/speed_button.h"
#include "gui/platform/spin_edit.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolTip>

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
    EXPECT_GE(w().vp.vp_w, 200);
    EXPECT_GE(w().vp.vp_h, 200);
}

TEST_F(FirstUse, TabGoesDownTheControlsAsTheyStand)
{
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
