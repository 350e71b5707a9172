#include "core/window_place.h"

namespace core {

namespace {

// One axis: pos moved back by the overhang past the end, then forward to the start.
std::int32_t fit(std::int32_t pos, std::int32_t size, std::int32_t start, std::int32_t length)
{
    const long long end = static_cast<long long>(start) + length;
    if (static_cast<long long>(pos) + size > end)
        pos = static_cast<std::int32_t>(end - size);
    return pos < start ? start : pos;
}

}  // namespace

PixelRect fit_on_screen(PixelRect frame, PixelRect area)
{
    frame.x = fit(frame.x, frame.w, area.x, area.w);
    frame.y = fit(frame.y, frame.h, area.y, area.h);
    return frame;
}

}  // namespace core
