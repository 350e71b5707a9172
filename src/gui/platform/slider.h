// Horizontal 0..100 slider with tick points, as the colour controls use.
#pragma once

#include <QSlider>

namespace platform {

/// Range 0 to 100 in steps of 1, value 0, ticks along the track, takes focus by tab and click.
/// Its change signal is QSlider::valueChanged.
class Slider : public QSlider {
    Q_OBJECT
public:
    explicit Slider(QWidget* parent);
};

}  // namespace platform
