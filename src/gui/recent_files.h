// "Недавние файлы": the last eight scenes opened or saved, kept in the user's settings through
// QSettings (organisation "demogl", application "demo_gl": ~/.config/demogl/demo_gl.conf, key
// recent_files). The settings are read when the view's menu opens and written after an open or a
// save: a run that opens and saves no file neither reads nor writes them.
#pragma once

#include <QMenu>
#include <QString>
#include <QStringList>

class Document;
class ViewMenu;

namespace recent_files {

/// The list, newest first, as the settings hold it (put right should they have been edited).
QStringList list();
/// path (absolute) was opened or saved: it goes first.
void remember(const QString& path);
/// Empties the list.
void clear();

}  // namespace recent_files

/// The submenu: an entry a file, numbered, its name then its folder, disabled (and said to be
/// missing) when the file is gone; then "Очистить список". Choosing one opens it as "Открыть…"
/// would, asking about unsaved changes first.
class RecentFilesMenu : public QMenu {
    Q_OBJECT
public:
    RecentFilesMenu(Document& document, QWidget* parent);

    /// Reads the list again: the entries, and the submenu disabled while the list is empty.
    void refresh();

private:
    Document& document_;
};

/// Puts the submenu into the view's menu after the document's "Открыть…", brought up to date
/// whenever the menu opens; owned by parent.
void add_recent_files_menu(ViewMenu& menu, Document& document, QWidget* parent);
