// Fixed OpenGL state, the per-frame viewport and projection, and the frame itself.
// Needs a current context; knows nothing of the window toolkit.
#pragma once

#include "camera.h"
#include "projection.h"

namespace gl {

/// Depth test, one light fixed to the viewer, colour-driven material, normalised normals; clear to opaque black.
void init_lighting();

/// Reserves display list 1 so that element lists are never given its name.
void reserve_scene_list();

/// The viewport in device pixels: the logical one scaled by the device pixel ratio, rounded.
core::Viewport device_viewport(const core::Viewport& vp, double pixel_ratio);

/// One frame: viewport and projection from the last resize, clear, camera transform, list 1.
/// vp is in logical pixels; pixel_ratio scales it and the line width to the device's pixels.
/// An empty view is only cleared.
void draw_scene(const core::Viewport& vp, const core::Projection& proj, const core::Camera& cam,
                double pixel_ratio = 1);

/// The first OpenGL error pending, 0 when none (for tests and diagnostics).
unsigned pending_error();

}  // namespace gl
