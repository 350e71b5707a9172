#include "gui/recent_files.h"

#include "core/recent.h"
#include "gui/document.h"
#include "gui/view_menu.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <string>
#include <vector>

namespace {

const QString kKey = QStringLiteral("recent_files");

QSettings settings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("demogl"),
                     QStringLiteral("demo_gl"));
}

std::vector<std::string> to_std(const QStringList& list)
{
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

QStringList to_qt(const std::vector<std::string>& list)
{
    QStringList out;
    for (const std::string& s : list) out << QString::fromStdString(s);
    return out;
}

// "~/сцены" for a folder in the home folder, the whole path otherwise.
QString folder_text(const QString& path)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    const QString home = QDir::toNativeSeparators(QDir::homePath());
    if (folder == home)
        return QStringLiteral("~");
    if (home != QStringLiteral("/") && folder.startsWith(home + QDir::separator()))
        return QStringLiteral("~") + folder.mid(home.size());
    return folder;
}

// A name as a menu entry shows it: an & of its own is no mnemonic.
QString shown(QString name)
{
    return name.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

namespace recent_files {

QStringList list()
{
    return to_qt(core::recent_list(to_std(settings().value(kKey).toStringList())));
}

void remember(const QString& path)
{
    settings().setValue(kKey, to_qt(core::with_recent(to_std(list()), path.toStdString())));
}

void clear()
{
    QSettings s = settings();
    if (s.contains(kKey))  // nothing written where there is nothing to forget
        s.remove(kKey);
}

}  // namespace recent_files

RecentFilesMenu::RecentFilesMenu(Document& document, QWidget* parent)
    : QMenu(QStringLiteral("Недавние файлы"), parent), document_(document)
{
    setObjectName(QStringLiteral("recent_files"));
    setToolTipsVisible(true);
}

void RecentFilesMenu::refresh()
{
    clear();
    const QStringList files = recent_files::list();
    menuAction()->setEnabled(!files.isEmpty());
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString& path = files[i];
        const bool exists = QFileInfo(path).isFile();
        QString text =
            QStringLiteral("&%1 %2 — %3").arg(i + 1).arg(shown(QFileInfo(path).fileName()), shown(folder_text(path)));
        if (!exists)
            text += QStringLiteral(" (файл не найден)");
        QAction* a = addAction(text);
        a->setToolTip(QDir::toNativeSeparators(path));
        // A file gone since it was last opened stays in the list: it may come back with its drive.
        a->setEnabled(exists);
        // Once the menu has closed: the question about unsaved changes and the open run loops of their own.
        connect(a, &QAction::triggered, this, [this, path] {
            QMetaObject::invokeMethod(
                &document_, [this, path] { document_.open_file(path); }, Qt::QueuedConnection);
        });
    }
    if (files.isEmpty())
        return;
    addSeparator();
    QAction* forget = addAction(QStringLiteral("Очистить список"));
    forget->setObjectName(QStringLiteral("clear_recent_files"));
    connect(forget, &QAction::triggered, this, [] { recent_files::clear(); });
}

void add_recent_files_menu(ViewMenu& menu, Document& document, QWidget* parent)
{
    auto* recent = new RecentFilesMenu(document, parent);
    menu.add_submenu(recent, document.action(Document::Command::open));
    QObject::connect(&menu, &ViewMenu::opening, recent, &RecentFilesMenu::refresh);
}
