// "Клавиши и команды" (F1): every command of the command table with its keys as this keyboard names
// them, grouped as the table groups them. One window per main window, beside it (not modal);
// another F1 brings it to the front, Escape or "Закрыть" hides it.
#pragma once

#include <QDialog>

class QAction;
class QTreeWidget;

class HelpWindow : public QDialog {
    Q_OBJECT
public:
    /// The list made from the table, sized to show it whole where the screen allows.
    explicit HelpWindow(QWidget* parent);

    /// Shows window's help window, made on first use, and brings it to the front.
    static HelpWindow* show_for(QWidget* window);

    /// The list: a heading item per kind of command, a command's text and keys under it.
    QTreeWidget* list() const { return list_; }

private:
    QTreeWidget* list_;
};

/// Adds F1 "Клавиши и команды" to view's actions (and so to its menu): it shows the help window of
/// view's window.
QAction* add_help_command(QWidget* view);
