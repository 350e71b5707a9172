// The view's context menu: the view surface's own actions (QWidget::actions(), in the order they
// were added, a separator between kinds of command), each with its key, then the "Вид" submenu. It opens on the Menu
// key, on Shift+F10 and on a right click that does not move the mouse; a right drag goes on turning the view and opens
// nothing.
#pragma once

#include <QObject>
#include <QPoint>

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

    /// A submenu shown after the view's actions, behind a separator (its actions live elsewhere).
    void add_submenu(QMenu* submenu) { submenu_ = submenu; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QWidget* view_;
    QMenu* submenu_ = nullptr;
    bool right_pressed_ = false;
    QPoint right_press_;
};
