// Fixed OpenGL state, the per-frame viewport and projection, and the frame itself.
// Needs a current context; knows nothing of the window toolkit.
#pragma once

#include "camera.h"

namespace gl {

/// Perspective set at a resize: 30 degrees of view, near plane 1, far plane 10 |shift_z| at that moment.
struct Projection {
    bool valid = false;  ///< an empty view has none
    double fovy = 30, aspect = 1, z_near = 1, z_far = 10;
};

/// The projection a resize computes for this viewport and distance; invalid for an empty view.
Projection make_projection(const core::Viewport& vp, float shift_z);

/// Depth test, one light fixed to the viewer, colour-driven material, normalised normals; clear to opaque black.
void init_lighting();

/// Reserves display list 1 so that element lists are never given its name.
void reserve_scene_list();

/// One frame: viewport and projection from the last resize, clear, camera transform, list 1.
/// An empty view is only cleared.
void draw_scene(const core::Viewport& vp, const Projection& proj, const core::Camera& cam);

/// The first OpenGL error pending, 0 when none (for tests and diagnostics).
unsigned pending_error();

}  // namespace gl
