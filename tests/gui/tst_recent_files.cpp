// "Недавние файлы" in the real window: the scenes opened and saved, newest first, in the view's menu
// beside "Открыть…"; an entry opens its file as "Открыть…" would, a file gone is shown and
// disabled, and a run that opens and saves nothing leaves the settings alone.
#include "gui/document.h"
#include "gui/recent_files.h"
#include "gui/view_menu.h"
#include "gui_fixture.h"
#include "io/scene_file.h"
#include "scene_builder.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fstream>

using namespace gui_test;

namespace {

class RecentFilesTest : public DemoWindowTest {
protected:
    void SetUp() override
    {
        DemoWindowTest::SetUp();
        ASSERT_TRUE(dir.isValid());
    }
    Document& doc() { return *w().document; }

    // A scene file of n grown elements.
    QString scene(const char* name, std::size_t n)
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        io::SceneDocument d;
        d.camera.shift_z = d.perspective_z = support::grown_scene(d.scene, n, 5) * 1.2f;
        std::ofstream(QFile::encodeName(path).toStdString(), std::ios::binary) << io::write_scene(d);
        return path;
    }

    // The view's menu opened and the submenu as it then is: its entries, "-" for a separator, "(off)"
    // after one that is disabled; the submenu's own entry disabled reads "(off)" alone.
    QString submenu_entries()
    {
        QMenu* menu = w().DC->findChild<ViewMenu*>()->popup(QPoint(100, 100));
        EXPECT_NE(menu, nullptr);
        QMenu* recent = w().findChild<QMenu*>(QStringLiteral("recent_files"));
        EXPECT_NE(recent, nullptr);
        EXPECT_TRUE(menu->actions().contains(recent->menuAction()));
        QStringList out;
        if (!recent->menuAction()->isEnabled())
            out << QStringLiteral("(off)");
        for (QAction* a : recent->actions())
            out << (a->isSeparator() ? QStringLiteral("-")
                                     : a->text() + (a->isEnabled() ? QString() : QStringLiteral(" (off)")));
        menu->close();
        return out.join(QStringLiteral("; "));
    }

    // Chooses the submenu's entry that starts with text.
    void choose(const QString& text)
    {
        QMenu* menu = w().DC->findChild<ViewMenu*>()->popup(QPoint(100, 100));
        QMenu* recent = w().findChild<QMenu*>(QStringLiteral("recent_files"));
        for (QAction* a : recent->actions())
            if (a->text().startsWith(text)) {
                a->trigger();
                menu->close();
                return;
            }
        ADD_FAILURE() << "no entry " << str(text);
        menu->close();
    }

    QTemporaryDir dir;
};

QString settings_file()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/demogl/demo_gl.conf");
}

QByteArray bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

}  // namespace

TEST_F(RecentFilesTest, OpenedAndSavedScenesNewestFirstAndAnEntryOpensAsOpenWould)
{
    ASSERT_FALSE(settings_file().startsWith(QDir::homePath() + QStringLiteral("/.config/")))
        << "the tests keep their settings away from the user's";
    const QByteArray stored = bytes(settings_file());
    EXPECT_EQ(str(submenu_entries()), "(off)") << "nothing opened or saved yet";
    EXPECT_EQ(bytes(settings_file()), stored) << "opening the menu writes nothing";

    const QString a = scene("a.demogl.json", 30), b = scene("b & c.json", 40);
    ASSERT_TRUE(doc().open_file(a));
    ASSERT_TRUE(doc().open_file(b));
    ASSERT_TRUE(doc().save_to(dir.filePath(QStringLiteral("saved.demogl.json"))));
    ASSERT_TRUE(doc().open_file(a));  // again: to the top, not twice
    const QString folder = QDir::toNativeSeparators(dir.path());
    EXPECT_EQ(str(submenu_entries()), str(QStringLiteral("&1 a.demogl.json — %1; &2 saved.demogl.json — %1; "
                                                         "&3 b && c.json — %1; -; Очистить список")
                                              .arg(folder)));

    // A file gone is still listed, disabled; an entry asks about unsaved changes, then opens its file.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("saved.demogl.json"))));
    EXPECT_TRUE(
        submenu_entries().contains(QStringLiteral("&2 saved.demogl.json — %1 (файл не найден) (off)").arg(folder)));
    w().elements.select_only(0);
    ASSERT_TRUE(doc().delete_selected());
    QString asked;
    answer_box(QStringLiteral("Не сохранять"), &asked);
    choose(QStringLiteral("&3"));
    ASSERT_TRUE(wait_until([&] { return w().elements.size() == 40u; })) << "b opened";
    EXPECT_EQ(str(asked), "Сохранить изменения?");
    EXPECT_EQ(doc().path(), QFileInfo(b).absoluteFilePath());
    EXPECT_FALSE(doc().modified());
    EXPECT_TRUE(submenu_entries().startsWith(QStringLiteral("&1 b && c.json — ")));

    // Cancelling the question opens nothing.
    w().elements.select_only(0);
    ASSERT_TRUE(doc().delete_selected());
    QString cancelled;
    answer_box(QStringLiteral("Отмена"), &cancelled);
    choose(QStringLiteral("&2"));
    ASSERT_TRUE(wait_until([&] { return !cancelled.isEmpty() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(w().elements.size(), 39u);
    EXPECT_EQ(doc().path(), QFileInfo(b).absoluteFilePath());

    choose(QStringLiteral("Очистить список"));
    EXPECT_EQ(str(submenu_entries()), "(off)");
    EXPECT_TRUE(recent_files::list().isEmpty());
}
