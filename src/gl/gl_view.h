// Fixed OpenGL state, the per-frame viewport and projection, and the two kinds of frame the
// renderer (gl/renderer.h) chooses between. Needs a current context; knows nothing of the window toolkit.
#pragma once

#include "core/projection.h"
#include "core/redraw.h"
#include "core/scene.h"

namespace gl {

/// Depth test, one light fixed to the viewer, colour-driven material, normalised normals; clear to opaque black.
void init_lighting();

/// Reserves display list 1 so that element lists are never given its name.
void reserve_scene_list();

/// The viewport in device pixels: the logical one scaled by the device pixel ratio, rounded.
core::Viewport device_viewport(const core::Viewport& vp, double pixel_ratio);

/// One frame drawn afresh: viewport and projection from the last resize, clear, camera transform,
/// list 1. The frame's viewport is in logical pixels; its pixel ratio scales it and the line width
/// to the device's pixels. An empty view is only cleared. With keep_ids the stencil buffer is left holding, for every
/// pixel, the id list 1 set for the element that shows there (0: background or axes), so that
/// redraw_elements can paint elements again later.
void draw_scene(const core::FrameView& frame, bool keep_ids = true);

/// Paints the plan's elements of the scene again, in its order and within its clip, over the frame
/// the bound framebuffer keeps from draw_scene and earlier calls of this, with the same view: each
/// in its present colour (draw_colour), only where the kept id is its own, only at the depth kept
/// there, and at each pixel only with the first fragment of an element of that id to get there, as
/// the full frame's depth test lets the first fragment at the nearest depth win. The ids and depths
/// stay as they were. The lists must be those list 1 calls; the plan is core::RedrawPlanner's.
void redraw_elements(const core::FrameView& frame, const core::Scene& scene, const core::RedrawPlan& plan);

/// Whether the bound framebuffer has the stencil bits the ids need (8).
bool keeps_ids();

/// The first OpenGL error pending, 0 when none (for tests and diagnostics).
unsigned pending_error();

}  // namespace gl
