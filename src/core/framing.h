// Finding the scene again: the camera's pan and distance that show given spheres whole, the view
// presets and the start view, and a zoom that keeps one point where it shows. Standard C++ only.
// All angles are in degrees; points in view coordinates are the ViewMatrix's.
#pragma once

#include "core/Geometry.h"
#include "core/camera.h"
#include "core/projection.h"
#include "core/scene.h"
#include "core/visibility.h"

#include <span>
#include <string_view>
#include <vector>

namespace core {

/// A sphere holding the element: about the middle of its axis, out to its ends and its radii.
Sphere element_sphere(const ElementModel& e);

/// The spheres of every element (selected_only: of the selected ones).
std::vector<Sphere> scene_spheres(const Scene& scene, bool selected_only);

/// Pan and distance set so that every sphere lies inside the view's frustum and their box is
/// centred on the view; the angles are kept. False (camera untouched) for no sphere or an
/// invalid projection.
bool frame_spheres(Camera& cam, const Projection& proj, std::span<const Sphere> spheres);

/// The view presets: the level view (front), a quarter turn about the vertical axis (right), the
/// view from above (top), and their opposites.
enum class ViewPreset { front, back, right, left, top, bottom };

/// Sets the preset's angles; pan and distance are kept.
void set_preset(Camera& cam, ViewPreset preset);

/// The start view: angles 30 and 30, no pan, start_z the distance.
void start_view(Camera& cam, float start_z);

/// Sets the distance to shift_z and pans so that the view point p (where it lay before, in view
/// coordinates, in front of the eye) shows at the same place after.
void zoom_toward(Camera& cam, TVec3d p, float shift_z);

/// A point the mouse shows at (dx, dy) logical pixels from the view's centre (right and up
/// positive) in a view vp_h pixels high, at view depth depth: in view coordinates.
TVec3d view_point_at(const Projection& proj, std::int32_t vp_h, double dx, double dy, double depth);

/// What the mouse at surface pixel (X, Y) (logical, rows from the top) points at, in view
/// coordinates: the surface point find_point picks there, else the point on the mouse's ray at the
/// depth of the scene's middle (or of the distance, when that lies behind the eye).
TVec3d point_under_mouse(const Scene& scene, const FrameView& frame, std::int32_t X, std::int32_t Y);

/// Runs the camera command of the command table's row id (fit_all, fit_selection, view_front ...
/// view_start) on cam; start_z: the start view's distance. False when the command had nothing to
/// act on (no element, none selected) or id names no camera command.
bool camera_command(std::string_view id, Camera& cam, const Projection& proj, const Scene& scene, float start_z);

/// Pans so that a point at view depth depth (> 0, in front of the eye) moves with the mouse by
/// (dx, dy) logical pixels, right and up positive, in a view vp_h pixels high.
void pan_with_mouse(Camera& cam, const Projection& proj, double depth, std::int32_t vp_h, double dx, double dy);

}  // namespace core
