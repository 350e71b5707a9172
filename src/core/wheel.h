// The mouse wheel zooms: whole notches, added up from however fine the wheel or touchpad reports,
// each moving the camera a fixed share of its distance. Standard C++ only.
#pragma once

#include "core/camera.h"

#include <cstdint>

namespace core {

/// Wheel units of one notch: eighths of a degree, as wheels report a 15 degree notch.
constexpr std::int32_t kWheelNotch = 120;
/// Pixels of a touchpad's swipe, for those that report pixels alone, that make one notch.
constexpr std::int32_t kWheelPixelsPerNotch = 60;
/// What one notch nearer leaves of the distance; a notch farther divides by it.
constexpr long double kWheelZoomFactor = 0.9L;

/// What the wheel has turned that is not yet a whole notch, in wheel units (signed).
struct WheelTravel {
    std::int32_t pending = 0;
};

/// Adds one wheel report (angle in eighths of a degree, pixels when the angle is 0; positive away
/// from the user) and returns the whole notches now complete, keeping the rest for the next.
std::int32_t wheel_notches(WheelTravel& w, std::int32_t angle, std::int32_t pixels);

/// Moves the camera notches nearer (positive) or farther (negative): each notch nearer multiplies
/// the distance by kWheelZoomFactor, each farther divides by it, so the camera never reaches or
/// passes the scene's centre. At the centre itself a notch farther steps one unit back.
void wheel_zoom(Camera& cam, std::int32_t notches);

}  // namespace core
