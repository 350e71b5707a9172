// Captionless picture button that never takes focus and reports presses of any mouse button.
#pragma once

#include "gui/platform/glyphs.h"

#include <QAbstractButton>
#include <QPixmap>

namespace platform {

/// Shows its glyph centred on a raised bevel, sunken while a mouse button holds it down.
/// mouse_down / mouse_up fire for left, right and middle buttons alike; clicked() only for a
/// left press released over the button.
class SpeedButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SpeedButton(QWidget* parent, Glyph glyph);

    /// Takes the normal and greyed images of a glyph.
    void set_glyph(Glyph glyph);
    /// Images to show while enabled and while disabled.
    void set_images(const QPixmap& normal, const QPixmap& greyed);

    /// Stored hint text; hints are off in this program, so it is never shown as a tooltip, nor
    /// given to assistive technology (a tooltip set of its own is both).
    void set_hint(const QString& text);
    QString hint() const;

    /// What one left click on the button does, without a mouse: mouse_down, mouse_up, clicked.
    /// Assistive technology presses the button through it.
    void press_once();

    QSize sizeHint() const override;

signals:
    void mouse_down(Qt::MouseButton button);
    void mouse_up(Qt::MouseButton button);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPixmap normal_;
    QPixmap greyed_;
    Qt::MouseButtons held_;
    QString hint_;
};

}  // namespace platform
