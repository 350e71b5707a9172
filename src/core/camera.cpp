/*
 * Places the view between its panels and moves the camera in discrete steps. apply_step adds a
 * signed step to a single field and passes angles through wrap_angle, while animation_tick has its
 * own reset. Sums are formed in long double and narrowed to float when stored.
 */
#include "core/camera.h"

#include "core/checked.h"

#include <cmath>

namespace core {

Viewport compute_viewport(std::int32_t status_top, std::int32_t status_height, std::int32_t rotate_height,
                          std::int32_t button_left)
{
    Viewport vp;
    // An overflow throws IntegerOverflow. A result of 0 or less is passed on and makes
    // Viewport::empty() true.
    vp.vp_h = checked::sub(status_top, rotate_height);
    vp.vp_w = button_left;
    vp.vp_y = status_height;
    vp.vp_x = 0;
    return vp;
}

float wrap_angle(float a)
{
    // 365 becomes 5 but 800 becomes 440, as there is no loop: callers must start less than two
    // turns from 0.
    if (a > 360)
        return static_cast<float>(static_cast<long double>(a) - 360);
    if (a < -360)
        return static_cast<float>(static_cast<long double>(a) + 360);
    return a;
}

void apply_step(Camera& cam, std::int32_t mode, std::int32_t step)
{
    auto moved = [step](float field, int sign) {
        // Sign and step are multiplied in long double, so even INT32_MIN can be negated without
        // overflow.
        return static_cast<float>(static_cast<long double>(field) + sign * static_cast<long double>(step));
    };
    switch (mode) {
        case mode_left: cam.shift_x = moved(cam.shift_x, -1); break;
        case mode_right: cam.shift_x = moved(cam.shift_x, +1); break;
        case mode_up: cam.shift_y = moved(cam.shift_y, +1); break;
        case mode_down: cam.shift_y = moved(cam.shift_y, -1); break;
        case mode_to: cam.shift_z = moved(cam.shift_z, +1); break;
        case mode_from: cam.shift_z = moved(cam.shift_z, -1); break;
        case mode_arxp: {
            // Home lands on a whole number: the rounded sum's remainder by 360, sign kept.
            const long double sum = static_cast<long double>(cam.angle_x) + step;
            // 350.5 + 15 = 365.5 rounds to the even 366 and leaves 6. The remainder is already
            // within one turn, so wrap_angle returns it unchanged.
            const long long whole = static_cast<long long>(std::nearbyint(sum));
            cam.angle_x = wrap_angle(static_cast<float>(whole % 360));
            break;
        }
        case mode_arxm: cam.angle_x = wrap_angle(moved(cam.angle_x, -1)); break;
        case mode_aryp: cam.angle_y = wrap_angle(moved(cam.angle_y, +1)); break;
        case mode_arym: cam.angle_y = wrap_angle(moved(cam.angle_y, -1)); break;
        default: break;
    }
}

void animation_tick(Camera& cam)
{
    cam.angle_x = static_cast<float>(static_cast<long double>(cam.angle_x) + 5);
    // The excess is dropped, not carried over: 358 + 5 = 363 gives 0, not 3.
    if (cam.angle_x >= 360)
        cam.angle_x = 0;
    cam.angle_y = static_cast<float>(static_cast<long double>(cam.angle_y) + 10);
    if (cam.angle_y >= 360)
        cam.angle_y = 0;
}

void level(Camera& cam)
{
    cam.angle_x = cam.angle_y = cam.shift_x = cam.shift_y = 0;
}

}  // namespace core
