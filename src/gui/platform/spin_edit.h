// Integer entry with up/down buttons whose value is whatever whole number its text holds.
#pragma once

#include <QAbstractSpinBox>

namespace platform {

/// A spin edit with the rules of the forms: typing takes digits, a sign and the decimal separator;
/// the value is the whole number in the text, a text that is not one reads as the minimum, and
/// equal minimum and maximum mean no bounds at all. Leaving the field corrects only a number
/// outside a bounded range, to the nearest bound; any other text stays as typed, an empty one too.
/// Up and Down step the value by one; Page Up and Page Down are not its keys and pass on.
///
/// Built on QAbstractSpinBox without a value type of its own, so that nothing of Qt's puts a
/// previous value back into the text.
class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    // Read by assistive technology through the spin box's accessible value.
    Q_PROPERTY(int value READ read_value WRITE set_value)
    Q_PROPERTY(int minimum READ minimum)
    Q_PROPERTY(int maximum READ maximum)
public:
    /// minimum == maximum makes the edit unbounded.
    SpinEdit(QWidget* parent, int minimum, int maximum, int value);

    /// The whole number in the current text; the minimum when the text is not a whole number
    /// that fits an int. Not clamped: a bounded edit reads "100" as 100 until the focus leaves it.
    int read_value() const;
    /// Shows v (clamped when bounded) as the new text.
    void set_value(int v);

    /// The text field, public so a caller can see or put in the raw text.
    using QAbstractSpinBox::lineEdit;

    bool bounded() const { return min_ != max_; }
    int min_value() const { return min_; }
    int max_value() const { return max_; }
    /// The range a step keeps to: [min_value, max_value] when bounded, the whole int range otherwise.
    int minimum() const;
    int maximum() const;

    /// One step is one unit, from the value the text reads as, kept within minimum() and maximum().
    void stepBy(int steps) override;
    /// Accepts any text made of digits, signs and decimal separators.
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    /// Until its text is changed after the focus came, the field claims no Ctrl key: the window's
    /// commands (undo, export...) keep them.
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    int min_;
    int max_;
};

}  // namespace platform
