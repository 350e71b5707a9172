/*
 * Builds a captioned push button from the two images of a glyph and, for kinds other than Plain,
 * connects its click to ending the enclosing dialog.
 */
#include "gui/platform/bit_button.h"

#include <QDialog>
#include <QIcon>

namespace platform {

BitButton::BitButton(QWidget* parent, const QString& caption, Glyph glyph, ButtonKind kind)
    : QPushButton(caption, parent), kind_(kind)
{
    QIcon icon;
    icon.addPixmap(platform::glyph(glyph, false), QIcon::Normal);
    icon.addPixmap(platform::glyph(glyph, true), QIcon::Disabled);
    setIcon(icon);
    setIconSize({16, 16});
    if (kind_ == ButtonKind::Ok)
        setDefault(true);
    if (kind_ != ButtonKind::Plain)
        connect(this, &QPushButton::clicked, this, &BitButton::close_dialog);
}

void BitButton::close_dialog()
{
    // The window is looked up at click time; if it is no QDialog, the cast gives null and nothing
    // closes.
    if (auto* dialog = qobject_cast<QDialog*>(window()))
        dialog->done(kind_ == ButtonKind::Ok ? modal_ok : modal_cancel);
}

}  // namespace platform
