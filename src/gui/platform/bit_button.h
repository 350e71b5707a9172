// Push button with a glyph and a caption; OK and Cancel kinds close their dialog by themselves.
#pragma once

#include "gui/platform/glyphs.h"

#include <QPushButton>

namespace platform {

/// Results a modal form ends with; QDialog::exec() returns them.
inline constexpr int modal_ok = 1;
inline constexpr int modal_cancel = 2;

/// Plain buttons only click. Ok is the dialog's default button (Enter) and ends it with modal_ok;
/// Cancel ends it with modal_cancel (the dialog sends Escape to its reject()).
enum class ButtonKind { Plain, Ok, Cancel };

class BitButton : public QPushButton {
    Q_OBJECT
public:
    /// The parent chain must already lead to the dialog for an Ok button to become its default.
    BitButton(QWidget* parent, const QString& caption, Glyph glyph, ButtonKind kind = ButtonKind::Plain);

    ButtonKind kind() const { return kind_; }

private:
    void close_dialog();

    ButtonKind kind_;
};

}  // namespace platform
