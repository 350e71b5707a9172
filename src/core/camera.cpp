#include "core/camera.h"

#include "core/checked.h"
#include "core/real48.h"

#include <cmath>

namespace core {

Viewport compute_viewport(std::int32_t status_top, std::int32_t status_height, std::int32_t rotate_height,
                          std::int32_t button_left)
{
    Viewport vp;
    vp.vp_h = checked::sub(status_top, rotate_height);
    vp.vp_w = button_left;
    vp.vp_y = status_height;
    vp.vp_x = 0;
    return vp;
}

std::int32_t key_move_mode(int vk)
{
    switch (vk) {
        case vk_left: return mode_left;
        case vk_right: return mode_right;
        case vk_up: return mode_up;
        case vk_down: return mode_down;
        case vk_delete: return mode_to;
        case vk_insert: return mode_from;
        case vk_home: return mode_arxp;
        case vk_page_up: return mode_arxm;
        case vk_end: return mode_aryp;
        case vk_page_down: return mode_arym;
        default: return mode_none;
    }
}

float wrap_angle(float a)
{
    if (a > 360)
        return static_cast<float>(static_cast<long double>(a) - 360);
    if (a < -360)
        return static_cast<float>(static_cast<long double>(a) + 360);
    return a;
}

void apply_step(Camera& cam, std::int32_t mode, std::int32_t step)
{
    auto moved = [step](float field, int sign) {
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

bool in_drag_rect(const Viewport& vp, std::int32_t X, std::int32_t Y)
{
    const std::int64_t x = X, y = Y;
    return vp.vp_x <= x && x <= std::int64_t{vp.vp_x} + vp.vp_w && vp.vp_y <= y && y <= std::int64_t{vp.vp_y} + vp.vp_h;
}

void drag_press(Drag& d, const Viewport& vp, std::int32_t X, std::int32_t Y, bool left_held, bool animating)
{
    if (left_held || animating || !in_drag_rect(vp, X, Y))
        return;
    d.dragging = true;
    d.last_x = X;
    d.last_y = Y;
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
