#include "core/wheel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace core {

std::int32_t wheel_notches(WheelTravel& w, std::int32_t angle, std::int32_t pixels)
{
    const std::int64_t units =
        angle != 0 ? std::int64_t{angle} : std::int64_t{pixels} * kWheelNotch / kWheelPixelsPerNotch;
    // A wheel flung hard cannot overflow what is kept: beyond a million notches is as good as any.
    const std::int64_t total =
        std::clamp<std::int64_t>(w.pending + units, -kWheelNotch * 1000000LL, kWheelNotch * 1000000LL);
    const auto notches = static_cast<std::int32_t>(total / kWheelNotch);  // toward zero: the rest keeps its sign
    w.pending = static_cast<std::int32_t>(total - std::int64_t{notches} * kWheelNotch);
    return notches;
}

void wheel_zoom(Camera& cam, std::int32_t notches)
{
    if (notches == 0)
        return;
    if (cam.shift_z == 0) {
        if (notches < 0)
            cam.shift_z = -1;
        return;
    }
    const long double z = cam.shift_z * std::pow(kWheelZoomFactor, static_cast<long double>(notches));
    // Far enough out the single precision runs out; the distance stays the largest it can hold,
    // and near enough in the smallest above zero.
    const long double limit = std::numeric_limits<float>::max();
    const long double tiny = std::numeric_limits<float>::denorm_min();
    const long double magnitude = std::clamp(std::fabs(z), tiny, limit);
    cam.shift_z = static_cast<float>(std::signbit(z) ? -magnitude : magnitude);
}

}  // namespace core
