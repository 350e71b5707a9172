#include "gui/platform/key_preview.h"

#include <QApplication>
#include <QKeyEvent>

namespace platform {

KeyPreview::KeyPreview(QWidget* form, Handler on_press, Handler on_release, Keep keep_from_control)
    : QObject(form),
      form_(form),
      on_press_(std::move(on_press)),
      on_release_(std::move(on_release)),
      keep_(std::move(keep_from_control))
{
    qApp->installEventFilter(this);
}

KeyPreview::~KeyPreview()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !form_)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != form_->window())
        return false;
    // An ignored key climbs to the parents and passes this filter again; only its first
    // receiver counts: the window's focus widget, or the window itself when nothing has focus.
    QWidget* window = form_->window();
    QWidget* first = window->focusWidget() ? window->focusWidget() : window;
    if (widget != first)
        return false;
    const Handler& handler = type == QEvent::KeyPress ? on_press_ : on_release_;
    auto* key = static_cast<QKeyEvent*>(event);
    if (handler)
        handler(key);
    return type == QEvent::KeyPress && keep_ && keep_(key);
}

}  // namespace platform
