/*
 * Forwards the timeouts of one precise QTimer as tick; the constructor and both setters store
 * their values and leave it to update_running to start or stop the QTimer accordingly.
 */
#include "gui/platform/timer.h"

namespace platform {

Timer::Timer(QObject* parent, int interval_ms, bool enabled)
    : QObject(parent), interval_(interval_ms), enabled_(enabled)
{
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(interval_ms);
    connect(&timer_, &QTimer::timeout, this, &Timer::tick);
    update_running();
}

void Timer::set_interval(int interval_ms)
{
    if (interval_ms == interval_)
        return;
    interval_ = interval_ms;
    // Stopped first so that update_running finds it inactive and starts it afresh; with 0 or less
    // it stays stopped.
    timer_.stop();
    timer_.setInterval(interval_ms);
    update_running();
}

void Timer::set_enabled(bool on)
{
    enabled_ = on;
    update_running();
}

void Timer::update_running()
{
    const bool run = enabled_ && interval_ > 0;
    // QTimer::start() would restart a running period.
    if (run && !timer_.isActive())
        timer_.start();
    else if (!run)
        timer_.stop();
}

}  // namespace platform
