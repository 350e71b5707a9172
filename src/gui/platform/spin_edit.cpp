#include "spin_edit.h"

#include <QLineEdit>

#include <climits>

namespace platform {

SpinEdit::SpinEdit(QWidget* parent, int minimum, int maximum, int value)
    : QSpinBox(parent), min_(minimum), max_(maximum)
{
    if (bounded())
        setRange(minimum, maximum);
    else
        setRange(INT_MIN, INT_MAX);
    set_value(value);
}

int SpinEdit::read_value() const
{
    // QSpinBox::value() lags behind a half-typed text, so the text itself is parsed.
    bool ok = false;
    const int v = lineEdit()->text().trimmed().toInt(&ok, 10);
    if (!ok)
        return min_;
    if (!bounded())
        return v;
    // Minimum first, so a range with minimum above maximum still reads without surprises.
    if (v < min_)
        return min_;
    return v > max_ ? max_ : v;
}

void SpinEdit::set_value(int v)
{
    setValue(v);
    // setValue leaves a stale edited text alone when the number itself does not change.
    lineEdit()->setText(textFromValue(value()));
}

}  // namespace platform
