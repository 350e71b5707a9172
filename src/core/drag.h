// The rotation drag: the right mouse button held over the view turns it by 180 degrees per view
// width (height) of travel. Standard C++ only.
#pragma once

#include "core/camera.h"

#include <cstdint>

namespace core {

/// State of the rotation drag.
struct Drag {
    bool dragging = false;
    std::int32_t last_x = 0, last_y = 0;
};

/// The drag's hit test: both bounds inclusive, Y from the top with vp_y used unchanged as a distance.
bool in_drag_rect(const Viewport& vp, std::int32_t X, std::int32_t Y);

/// Mouse press: starts a drag inside the view unless the left button is held or the animation runs.
void drag_press(Drag& d, const Viewport& vp, std::int32_t X, std::int32_t Y, bool left_held, bool animating);

/// Mouse move: turns the view by 180 degrees per view width (height) of travel. Returns whether the
/// view should be repainted. An empty view turns nothing.
bool drag_move(Drag& d, Camera& cam, const Viewport& vp, std::int32_t X, std::int32_t Y, bool left_held);

/// The drag step (delta * 180 / extent) as the 6-byte real holds it, widened to double.
double drag_step(std::int32_t delta, std::int32_t extent);

}  // namespace core
