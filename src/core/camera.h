// Camera state and what changes it step by step: the ten step commands, the spin animation and
// levelling; the view's place in the window. Angles are degrees, shifts scene units, all single
// precision. The rotation drag is in drag.h, the keys that start the commands in the window.
#pragma once

#include <cstdint>

namespace core {

/// One view transform: turn about X by angle_x, then about the view's Y by angle_y, then translate.
struct Camera {
    float angle_x = 30;
    float angle_y = 30;
    float shift_x = 0;
    float shift_y = 0;
    float shift_z = -350;
    /// Exact: a camera that is not finite never equals itself.
    friend bool operator==(const Camera&, const Camera&) = default;
};

/// The view's place in the window, OpenGL window coordinates (origin bottom-left), pixels.
struct Viewport {
    std::int32_t vp_x = 0, vp_y = 0, vp_w = 0, vp_h = 0;
    bool empty() const { return vp_w <= 0 || vp_h <= 0; }
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

/// Viewport from the panels around the view: right of it panel_button, above Panel_rotate, below Panel_status.
Viewport compute_viewport(std::int32_t status_top, std::int32_t status_height, std::int32_t rotate_height,
                          std::int32_t button_left);

/// The step commands (move_mode values); 0 is none.
enum MoveMode : std::int32_t {
    mode_none = 0,
    mode_left = 1,
    mode_right = 2,
    mode_up = 3,
    mode_down = 4,
    mode_to = 5,
    mode_from = 6,
    mode_arxp = 7,
    mode_arxm = 8,
    mode_aryp = 9,
    mode_arym = 10,
};

/// Modes 1 to 6 step by the linear step, 7 to 10 by the angular one.
inline bool is_angular(std::int32_t mode)
{
    return mode >= mode_arxp && mode <= mode_arym;
}
inline bool is_zoom(std::int32_t mode)
{
    return mode == mode_to || mode == mode_from;
}

/// One step of mode by step units (shag for modes 1 to 6, ugol for 7 to 10); other modes change nothing.
void apply_step(Camera& cam, std::int32_t mode, std::int32_t step);

/// One correction into (-360, 360]: above 360 subtract 360, else below -360 add 360.
float wrap_angle(float a);

/// One tick of the spin: angle_x + 5 and angle_y + 10, each reset to 0 on reaching 360.
void animation_tick(Camera& cam);

/// Angles and pan to 0; the distance stays.
void level(Camera& cam);

}  // namespace core
