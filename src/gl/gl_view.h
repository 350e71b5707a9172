// Fixed OpenGL state, the per-frame viewport and projection, and the two kinds of frame the
// renderer (gl/renderer.h) chooses between. Needs a current context; knows nothing of the window toolkit.
#pragma once

#include "core/projection.h"
#include "core/redraw.h"
#include "core/scene.h"

#include <vector>

namespace gl {

/// Depth test, one light fixed to the viewer, colour-driven material, normalised normals; clear to opaque black.
void init_lighting();

/// Reserves display list 1 so that element lists are never given its name.
void reserve_scene_list();

/// Viewport, line width, projection and camera transform of the frame, as every frame sets them;
/// false for an empty view.
bool set_view(const core::FrameView& frame);

/// One frame drawn afresh: viewport and projection from the last resize, clear, camera transform,
/// list 1. The frame's viewport is in logical pixels; its pixel ratio scales it and the line width
/// to the device's pixels. An empty view is only cleared. With keep_ids the stencil buffer is left holding, for every
/// pixel, the id list 1 set for the element that shows there (0: background or axes), so that
/// redraw_elements can paint elements again later.
void draw_afresh(const core::FrameView& frame, bool keep_ids = true);

/// A frame drawn afresh for a picture, keeping no ids; transparent clears the background to alpha 0
/// (the view's own clear colour comes back after).
void draw_picture(const core::FrameView& frame, bool transparent);

class ArrayForm;

/// What a frame drawn element by element calls for one element: its own list or a lighter form of
/// it, as a list or as arrays (neither: the element is left out), and whether the faces turned away
/// from the eye are culled (a closed solid whose faces all run clockwise seen from outside).
struct ElementCall {
    unsigned list = 0;
    const ArrayForm* arrays = nullptr;
    bool cull = false;
};

/// A frame drawn afresh as draw_afresh draws it, but element by element past list 1: the axes, then
/// each element i with its id and colour and the call calls[i] says.
void draw_elements(const core::FrameView& frame, const core::Scene& scene, const std::vector<ElementCall>& calls);

/// Paints the plan's elements again in their present colours over the frame the bound framebuffer
/// keeps from draw_afresh, in the same view; ids and depths stay (how, at the top of gl_view.cpp).
void redraw_elements(const core::FrameView& frame, const core::Scene& scene, const core::RedrawPlan& plan);

/// Draws the frame after an element was taken out of the scene or put in over the frame the bound
/// framebuffer keeps, in the same view, as the plan says: ids renumbered where they are kept, then
/// the plan's boxes drawn afresh.
void draw_edit(const core::FrameView& frame, const core::Scene& scene, const core::EditPlan& plan);

/// Whether the bound framebuffer has the stencil bits the ids need (8).
bool keeps_ids();

/// The first OpenGL error pending, 0 when none (for tests and diagnostics).
unsigned pending_error();

}  // namespace gl
