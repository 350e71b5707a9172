// "Клавиши и команды" in the real window: F1 shows every row of the command table under its kind's
// heading, with its keys as the keyboard names them; a second F1 brings back the same window, and
// Escape hides it.
#include "core/commands.h"
#include "gui/command_actions.h"
#include "gui/help_window.h"
#include "gui_fixture.h"

#include <QAction>
#include <QTreeWidget>

using namespace gui_test;

namespace {

class HelpWindowTest : public DemoWindowTest {
protected:
    // F1 as the user presses it, or its action where the display gives no keyboard focus.
    void press_f1()
    {
        if (platform_gives_focus())
            QTest::keyClick(key_target(w()), Qt::Key_F1);
        else
            w().DC->findChild<QAction*>(QStringLiteral("keys_help"))->trigger();
    }
    HelpWindow* help() { return w().findChild<HelpWindow*>(); }
};

// The list as it reads: "heading: text [keys]; text [keys] | heading: …".
QString listed(const QTreeWidget& list)
{
    QStringList groups;
    for (int g = 0; g < list.topLevelItemCount(); ++g) {
        const QTreeWidgetItem* group = list.topLevelItem(g);
        QStringList rows;
        for (int i = 0; i < group->childCount(); ++i)
            rows << group->child(i)->text(0) + QStringLiteral(" [") + group->child(i)->text(1) + QStringLiteral("]");
        groups << group->text(0) + QStringLiteral(": ") + rows.join(QStringLiteral("; "));
    }
    return groups.join(QStringLiteral(" | "));
}

// The same made from the table: its rows in its order, grouped by kind in the kinds' order.
QString from_table()
{
    QStringList groups;
    for (core::CommandKind kind : {core::CommandKind::step, core::CommandKind::view, core::CommandKind::document,
                                   core::CommandKind::camera, core::CommandKind::help}) {
        QStringList rows;
        for (const core::Command& c : core::commands()) {
            if (c.kind != kind)
                continue;
            QStringList keys;
            for (const QKeySequence& k : command_keys(c)) keys << k.toString(QKeySequence::NativeText);
            rows << QString::fromUtf8(c.text) + QStringLiteral(" [") + keys.join(QStringLiteral(", ")) +
                        QStringLiteral("]");
        }
        groups << QString::fromUtf8(core::kind_title(kind)) + QStringLiteral(": ") + rows.join(QStringLiteral("; "));
    }
    return groups.join(QStringLiteral(" | "));
}

}  // namespace

TEST_F(HelpWindowTest, F1ListsEveryCommandWithItsKeysAndASecondF1RaisesTheSameWindow)
{
    w().activateWindow();
    (void)QTest::qWaitForWindowActive(&w());
    EXPECT_EQ(help(), nullptr) << "made on first use";
    press_f1();
    HelpWindow* shown = help();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(str(shown->windowTitle()), "Клавиши и команды");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the main window stays usable beside it";
    EXPECT_EQ(str(listed(*shown->list())), str(from_table()));
    // A few rows as they read, in the toolkit's Russian key names.
    const QString text = listed(*shown->list());
    for (const char* row : {"Сдвиг вверх [Вверх]", "Поворот вокруг оси X в минус [PgUp]",
                            "Повторить [Ctrl+Shift+Z, Ctrl+Y]", "Вид сзади [Ctrl+Num+1]", "Клавиши и команды [F1]"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(row))) << row;
    // Every row shows whole: no column is cut off where the window opens.
    const QTreeWidget& list = *shown->list();
    EXPECT_GE(list.viewport()->width(), list.columnWidth(0) + list.columnWidth(1));

    press_f1();
    EXPECT_EQ(w().findChildren<HelpWindow*>().size(), 1);
    EXPECT_EQ(help(), shown);
    EXPECT_TRUE(shown->isVisible());

    QTest::keyClick(shown->focusWidget() ? shown->focusWidget() : shown, Qt::Key_Escape);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_TRUE(w().isVisible()) << "Escape closes the help alone";
    press_f1();
    EXPECT_EQ(help(), shown);
    EXPECT_TRUE(shown->isVisible());
    shown->close();
}
