#include "core/drag.h"

#include "core/checked.h"
#include "core/real48.h"

namespace core {

bool in_drag_rect(const Viewport& vp, std::int32_t X, std::int32_t Y)
{
    const std::int64_t x = X, y = Y;
    return vp.vp_x <= x && x <= std::int64_t{vp.vp_x} + vp.vp_w && vp.vp_y <= y && y <= std::int64_t{vp.vp_y} + vp.vp_h;
}

void drag_press(Drag& d, const Viewport& vp, std::int32_t X, std::int32_t Y, MouseButton pressed, bool left_held,
                bool animating)
{
    if (pressed == MouseButton::left || left_held || animating || !in_drag_rect(vp, X, Y))
        return;
    d.dragging = true;
    d.last_x = X;
    d.last_y = Y;
    (pressed == MouseButton::right ? d.by_right : d.by_middle) = true;
}

bool drag_release(Drag& d, MouseButton released)
{
    switch (released) {
        case MouseButton::right: d = Drag{false, d.last_x, d.last_y}; return false;
        case MouseButton::middle:
            // A drag must not outlive every button that holds it: with the middle one up and no
            // right one down, the view stops following the mouse.
            d.by_middle = false;
            if (!d.by_right)
                d.dragging = false;
            return true;
        case MouseButton::left: return true;
    }
    return true;
}

double drag_step(std::int32_t delta, std::int32_t extent)
{
    const std::int32_t product = checked::mul(delta, 180);
    return Real48::from(static_cast<long double>(product) / extent).value();
}

bool drag_move(Drag& d, Camera& cam, const Viewport& vp, std::int32_t X, std::int32_t Y, bool left_held)
{
    if (left_held || !d.dragging || !in_drag_rect(vp, X, Y))
        return false;
    // A view of no width or height has no scale to turn by (the drag is only paused).
    if (X != d.last_x && vp.vp_w > 0) {
        const double step = drag_step(checked::sub(X, d.last_x), vp.vp_w);
        if (step != 0) {
            cam.angle_y = static_cast<float>(static_cast<long double>(cam.angle_y) + step);
            d.last_x = X;
            cam.angle_y = wrap_angle(cam.angle_y);
        }
    }
    if (Y != d.last_y && vp.vp_h > 0) {
        const double step = drag_step(checked::sub(Y, d.last_y), vp.vp_h);
        if (step != 0) {
            cam.angle_x = static_cast<float>(static_cast<long double>(cam.angle_x) + step);
            cam.angle_x = wrap_angle(cam.angle_x);
            d.last_y = Y;
        }
    }
    return d.last_x == X && d.last_y == Y;
}

}  // namespace core
