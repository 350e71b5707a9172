/*
 * Sets up a QSlider entirely in its constructor; page steps and tick marks both span 10 units.
 */
#include "gui/platform/slider.h"

namespace platform {

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 100);
    setSingleStep(1);
    setPageStep(10);
    setValue(0);
    setTickPosition(QSlider::TicksBelow);
    setTickInterval(10);
    setFocusPolicy(Qt::StrongFocus);
}

}  // namespace platform
