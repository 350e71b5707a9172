// Message-loop timer with an enabled switch that does not disturb a running period.
#pragma once

#include <QObject>
#include <QTimer>

namespace platform {

/// Ticks every interval_ms milliseconds while enabled; an interval of 0 never ticks.
/// Enabling a timer that already runs keeps its current period going (no restart).
class Timer : public QObject {
    Q_OBJECT
public:
    Timer(QObject* parent, int interval_ms, bool enabled);

    int interval() const { return interval_; }
    /// A new interval restarts the period of a running timer.
    void set_interval(int interval_ms);

    bool enabled() const { return enabled_; }
    void set_enabled(bool on);

signals:
    void tick();

private:
    void update_running();

    QTimer timer_;
    int interval_;
    bool enabled_;
};

}  // namespace platform
