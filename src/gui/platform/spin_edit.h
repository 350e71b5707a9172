// Integer entry with up/down buttons whose value is whatever whole number its text holds.
#pragma once

#include <QSpinBox>

namespace platform {

/// A spin box with the read rule of the forms: the value is the whole number in the text, a text
/// that is not one reads as the minimum, and equal minimum and maximum mean no bounds at all.
class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    /// minimum == maximum makes the edit unbounded (the box then spans the whole int range).
    SpinEdit(QWidget* parent, int minimum, int maximum, int value);

    /// The whole number in the current text, clamped into [minimum, maximum] when bounded;
    /// the minimum when the text is not a whole number that fits an int.
    int read_value() const;
    /// Shows v (clamped when bounded) as the new text.
    void set_value(int v);

    /// The text field, public so a caller can see or put in the raw text.
    using QAbstractSpinBox::lineEdit;

    bool bounded() const { return min_ != max_; }
    int min_value() const { return min_; }
    int max_value() const { return max_; }

private:
    int min_;
    int max_;
};

}  // namespace platform
