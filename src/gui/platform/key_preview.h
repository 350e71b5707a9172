// Lets a top-level form see key presses and releases before its focused control does.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace platform {

/// While alive, calls on_press / on_release once for every key event aimed at a widget of the
/// form's window, before that widget gets it. The event is not consumed: the focused control
/// still receives it.
class KeyPreview : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QKeyEvent*)>;

    /// Owned by form; either handler may be empty.
    KeyPreview(QWidget* form, Handler on_press, Handler on_release);
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> form_;
    Handler on_press_;
    Handler on_release_;
};

}  // namespace platform
