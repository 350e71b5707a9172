/*
 * Picture button that tracks the mouse and paints itself instead of leaving that to
 * QAbstractButton. The mouse handlers share held_, the set of buttons pressed here and not yet
 * released, and turn it into the down state that paintEvent draws and into the signals. None of
 * them calls the base class, so a mouse click gets its clicked from mouseReleaseEvent alone.
 */
#include "gui/platform/speed_button.h"

#include "gui/platform/mouse_buttons.h"

#include <qdrawutil.h>
#include <QMouseEvent>
#include <QPainter>

namespace platform {

SpeedButton::SpeedButton(QWidget* parent, Glyph glyph) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    set_glyph(glyph);
}

void SpeedButton::set_glyph(Glyph glyph)
{
    set_images(platform::glyph(glyph, false), platform::glyph(glyph, true));
}

void SpeedButton::set_images(const QPixmap& normal, const QPixmap& greyed)
{
    normal_ = normal;
    greyed_ = greyed;
    update();
}

void SpeedButton::set_hint(const QString& text)
{
    hint_ = text;
}

QString SpeedButton::hint() const
{
    return hint_;
}

void SpeedButton::press_once()
{
    emit mouse_down(Qt::LeftButton);
    emit mouse_up(Qt::LeftButton);
    emit clicked();
}

QSize SpeedButton::sizeHint() const
{
    return {25, 25};
}

void SpeedButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool sunken = isDown();
    qDrawWinButton(&p, rect(), palette(), sunken, &palette().brush(QPalette::Button));
    const QPixmap& image = isEnabled() ? normal_ : greyed_;
    if (image.isNull())
        return;
    // Measured in logical pixels: a 32-pixel image with a device pixel ratio of 2 takes 16.
    QRect target(QPoint(), image.deviceIndependentSize().toSize());
    target.moveCenter(rect().center());
    // The picture follows the bevel down by one pixel, as a pressed button does.
    if (sunken)
        target.translate(1, 1);
    p.drawPixmap(target, image);
}

void SpeedButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    const Qt::MouseButton button = event->button();
    if (!answered_button(button))
        return;
    held_ |= button;
    setDown(true);
    emit mouse_down(button);
}

void SpeedButton::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    if (held_)
        setDown(hitButton(event->position().toPoint()));
}

void SpeedButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const Qt::MouseButton button = event->button();
    // A release whose press was not taken here is dropped, so it sends no unpaired mouse_up.
    if (!(held_ & button))
        return;
    held_ &= ~button;
    const bool inside = hitButton(event->position().toPoint());
    // With left and right both held, releasing one does not raise the button.
    if (!held_)
        setDown(false);
    emit mouse_up(button);
    if (button == Qt::LeftButton && inside)
        emit clicked();
}

}  // namespace platform
