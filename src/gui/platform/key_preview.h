// Lets a top-level form see key presses and releases before its focused control does.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace platform {

/// While alive, calls on_press / on_release once for every key event aimed at a widget of the
/// form's window, before that widget gets it. The event is not consumed (the focused control
/// still receives it) unless keep_from_control says so for a press.
class KeyPreview : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(QKeyEvent*)>;
    using Keep = std::function<bool(QKeyEvent*)>;

    /// Owned by form; either handler may be empty. keep_from_control, when given, is asked after
    /// on_press: true keeps that press from the focused control.
    KeyPreview(QWidget* form, Handler on_press, Handler on_release, Keep keep_from_control = {});
    ~KeyPreview() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> form_;
    Handler on_press_;
    Handler on_release_;
    Keep keep_;
};

}  // namespace platform
