// The view's context menu: the view surface's own actions (QWidget::actions(), in the order they
// were added, a separator between kinds of command), each with its key, and submenus among them
// (the recent files beside the document's commands, "Вид"). It opens on the Menu key, on Shift+F10
// and on a right click that does not move the mouse; a right drag goes on turning the view and opens
// nothing.
#pragma once

#include <QList>
#include <QObject>
#include <QPoint>

class QAction;
class QMenu;
class QWidget;

class ViewMenu : public QObject {
    Q_OBJECT
public:
    /// Watches view's right clicks and the window's menu keys; owned by view.
    explicit ViewMenu(QWidget* view);

    /// Opens the menu of the view's actions at pos (view coordinates); returns it, or null when
    /// the view has no actions.
    QMenu* popup(QPoint pos);

    /// A submenu in the menu (its actions live elsewhere): right after the view's action after, in
    /// its group; without one, where it was added (after the view's actions so far), in a group of
    /// its own.
    void add_submenu(QMenu* submenu, QAction* after = nullptr);

signals:
    /// The menu is about to be made: a submenu can bring itself up to date.
    void opening();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* view_;
    struct Submenu {
        QMenu* menu;
        QAction* after;  // null: before all of the view's actions
        bool own_group;
    };
    QList<Submenu> submenus_;
    bool right_pressed_ = false;
    QPoint right_press_;
};
