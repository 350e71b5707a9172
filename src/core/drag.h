// The rotation drag: the right (or middle) mouse button held over the view turns it by 180 degrees
// per view width (height) of travel. Standard C++ only.
#pragma once

#include "core/camera.h"

#include <cstdint>

namespace core {

/// The mouse buttons the view answers to.
enum class MouseButton { left, right, middle };

/// State of the rotation drag.
struct Drag {
    bool dragging = false;
    std::int32_t last_x = 0, last_y = 0;
    /// Which buttons' presses started (or started again) the drag and are still down.
    bool by_right = false, by_middle = false;
};

/// The drag's hit test: both bounds inclusive, Y from the top with vp_y used unchanged as a distance.
bool in_drag_rect(const Viewport& vp, std::int32_t X, std::int32_t Y);

/// Mouse press of a right or middle button: starts a drag inside the view unless the left button
/// is held (as it is for a left press) or the animation runs.
void drag_press(Drag& d, const Viewport& vp, std::int32_t X, std::int32_t Y, MouseButton pressed, bool left_held,
                bool animating);

/// Mouse release: a right release ends the drag; a middle release ends the drag its press started
/// unless a right press holds it too. Returns whether the release picks at the mouse: every release
/// but the right one does.
bool drag_release(Drag& d, MouseButton released);

/// Mouse move: turns the view by 180 degrees per view width (height) of travel. Returns whether the
/// view should be repainted. An empty view turns nothing.
bool drag_move(Drag& d, Camera& cam, const Viewport& vp, std::int32_t X, std::int32_t Y, bool left_held);

/// The drag step (delta * 180 / extent) as the 6-byte real holds it, widened to double.
double drag_step(std::int32_t delta, std::int32_t extent);

}  // namespace core
