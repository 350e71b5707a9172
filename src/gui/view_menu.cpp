#include "gui/view_menu.h"

#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QWidget>

ViewMenu::ViewMenu(QWidget* view) : QObject(view), view_(view)
{
    // The keys work wherever the focus is in the view's window.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* shortcut = new QShortcut(key, view->window());
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // Under the mouse when it is over the view, else at the view's centre.
            const QPoint mouse = view_->mapFromGlobal(QCursor::pos());
            popup(view_->rect().contains(mouse) ? mouse : view_->rect().center());
        });
    }
    view->installEventFilter(this);
}

void ViewMenu::add_submenu(QMenu* submenu, QAction* after)
{
    const QList<QAction*> actions = view_->actions();
    submenus_.append({submenu, after ? after : actions.isEmpty() ? nullptr : actions.last(), !after});
}

QMenu* ViewMenu::popup(QPoint pos)
{
    if (view_->actions().isEmpty())
        return nullptr;
    emit opening();
    auto* menu = new QMenu(view_);
    menu->setObjectName(QStringLiteral("view_menu"));
    menu->setAccessibleName(QStringLiteral("Команды сцены"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A separator wherever the group changes: an action's group is its kind, a submenu's its
    // anchor's or its own.
    QVariant group;
    auto add = [&](QAction* a, const QVariant& its_group) {
        if (group.isValid() && its_group != group)
            menu->addSeparator();
        group = its_group;
        menu->addAction(a);
    };
    auto add_submenus_after = [&](QAction* anchor) {
        for (qsizetype i = 0; i < submenus_.size(); ++i) {
            const Submenu& s = submenus_[i];
            if (s.after == anchor)
                add(s.menu->menuAction(), s.own_group ? QVariant(QStringLiteral("submenu %1").arg(i)) : group);
        }
    };
    add_submenus_after(nullptr);
    for (QAction* a : view_->actions()) {
        add(a, a->property("kind"));
        add_submenus_after(a);
    }
    menu->popup(view_->mapToGlobal(pos));
    return menu;
}

bool ViewMenu::eventFilter(QObject* watched, QEvent* e)
{
    // Only watches: the view's own handlers still see every event, so a right drag turns the view.
    if (watched != view_)
        return false;
    switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::RightButton) {
                right_pressed_ = true;
                right_press_ = m->position().toPoint();
            }
            break;
        }
        case QEvent::MouseMove:
            if (right_pressed_ && static_cast<QMouseEvent*>(e)->position().toPoint() != right_press_)
                right_pressed_ = false;  // a drag, not a click
            break;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::RightButton && right_pressed_ && m->position().toPoint() == right_press_) {
                right_pressed_ = false;
                const QPoint at = right_press_;
                // After the view's own release handler has ended the (empty) drag.
                QMetaObject::invokeMethod(
                    this, [this, at] { popup(at); }, Qt::QueuedConnection);
            }
            break;
        }
        case QEvent::ContextMenu: return true;  // the toolkit's own, on press, would open during a drag
        default: break;
    }
    return false;
}
