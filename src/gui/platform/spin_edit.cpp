#include "gui/platform/spin_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include <climits>

namespace platform {

SpinEdit::SpinEdit(QWidget* parent, int minimum, int maximum, int value)
    : QAbstractSpinBox(parent), min_(minimum), max_(maximum)
{
    set_value(value);
}

int SpinEdit::minimum() const
{
    return bounded() ? min_ : INT_MIN;
}

int SpinEdit::maximum() const
{
    return bounded() ? max_ : INT_MAX;
}

int SpinEdit::read_value() const
{
    bool ok = false;
    const int v = lineEdit()->text().trimmed().toInt(&ok, 10);
    return ok ? v : min_;
}

void SpinEdit::set_value(int v)
{
    // Minimum first, so a range with minimum above maximum still reads without surprises.
    if (bounded() && v < min_)
        v = min_;
    else if (bounded() && v > max_)
        v = max_;
    lineEdit()->setText(QString::number(v));
}

void SpinEdit::stepBy(int steps)
{
    long long next = static_cast<long long>(read_value()) + steps;
    if (next < minimum())
        next = minimum();
    else if (next > maximum())
        next = maximum();
    set_value(static_cast<int>(next));
    selectAll();
}

QValidator::State SpinEdit::validate(QString& input, int&) const
{
    const QString separator = locale().decimalPoint();
    for (const QChar c : input) {
        if (!(c.isDigit() || c == u'-' || c == u'+' || c == u'.' || separator.contains(c)))
            return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const
{
    if (isReadOnly())
        return StepNone;
    const int v = read_value();
    StepEnabled on = StepNone;
    if (v < maximum())
        on |= StepUpEnabled;
    if (v > minimum())
        on |= StepDownEnabled;
    return on;
}

void SpinEdit::keyPressEvent(QKeyEvent* event)
{
    // Page Up and Page Down belong to the window (they turn the view); the field leaves them alone.
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        event->ignore();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

bool SpinEdit::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && !lineEdit()->isModified() &&
        static_cast<QKeyEvent*>(event)->modifiers().testFlag(Qt::ControlModifier)) {
        event->ignore();  // not overridden: the shortcut, if any, runs
        return true;
    }
    return QAbstractSpinBox::event(event);
}

void SpinEdit::focusInEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusInEvent(event);
    lineEdit()->setModified(false);
}

void SpinEdit::focusOutEvent(QFocusEvent* event)
{
    QAbstractSpinBox::focusOutEvent(event);
    // A context menu of the field takes the focus for a moment without the user leaving it.
    if (event->reason() == Qt::PopupFocusReason || !bounded())
        return;
    const int v = read_value();
    if (v < min_ || v > max_)
        set_value(v);
}

}  // namespace platform
