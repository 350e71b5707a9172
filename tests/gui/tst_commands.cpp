// The command table as the window made it: every key of a step or a selection bound to its row's
// command, an action of the view for each menu row, and the step buttons' tooltips naming their keys.
#include "core/commands.h"
#include "gui/command_actions.h"
#include "gui/key_bindings.h"
#include "gui/platform/speed_button.h"
#include "gui_fixture.h"

#include <QAction>

using namespace gui_test;

namespace {

class Commands : public DemoWindowTest {};

// The toolkit's key for a name as the table writes it.
int qt_key(const std::string& name)
{
    if (name == "Page Up")
        return Qt::Key_PageUp;
    if (name == "Page Down")
        return Qt::Key_PageDown;
    if (name == "Escape")
        return Qt::Key_Escape;
    return QKeySequence::fromString(QString::fromStdString(name), QKeySequence::PortableText)[0].key();
}

}  // namespace

TEST(CommandKeys, EveryKeyOfAStepOrASelectionIsBoundToItsRowsCommand)
{
    const std::pair<const char*, KeyCommand> commands[] = {{"select_previous", KeyCommand::select_previous},
                                                           {"select_next", KeyCommand::select_next},
                                                           {"cancel_add", KeyCommand::cancel_add}};
    for (const core::Command& c : core::commands()) {
        // The menu's commands and the camera's are actions on their keys, not the window's key handlers'.
        if (c.in_menu || c.kind == core::CommandKind::camera)
            continue;
        SCOPED_TRACE(c.id);
        const int vk = virtual_key(qt_key(c.keys));
        ASSERT_NE(vk, vk_none) << c.keys;
        EXPECT_EQ(key_move_mode(vk), c.mode);
        KeyCommand expected = KeyCommand::none;
        for (const auto& [id, command] : commands)
            if (std::string_view(id) == c.id)
                expected = command;
        EXPECT_EQ(key_command(vk), expected);
    }
}

TEST_F(Commands, EachMenuRowIsAnActionOfTheViewOnItsKeysAndTheStepButtonsNameTheirs)
{
    const QList<QAction*> actions = w().DC->actions();
    int menu_rows = 0;
    for (const core::Command& c : core::commands()) {
        if (!c.in_menu)
            continue;
        SCOPED_TRACE(c.id);
        ++menu_rows;
        QAction* a = w().DC->findChild<QAction*>(QString::fromUtf8(c.id));
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(actions.contains(a));
        EXPECT_EQ(str(a->text()), c.text);
        for (const QKeySequence& key : command_keys(c))
            EXPECT_TRUE(a->shortcuts().contains(key)) << str(key.toString());
    }
    EXPECT_EQ(actions.size(), menu_rows) << "the view's menu holds the menu rows and nothing else";
    EXPECT_EQ(str(w().sb_arym->toolTip()),
              "Повернуть вокруг вертикальной оси в минус на «Угол». Клавиша: Page Down (удерживайте, чтобы повторять)");
    EXPECT_EQ(str(w().sb_arym->accessibleName()), "Поворот вокруг оси Y в минус");
}
