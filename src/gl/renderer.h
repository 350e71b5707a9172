// The one path by which a frame reaches the screen: the window's surface, the benchmarks and the
// GUI tests all compile, paint and release through a Renderer. Needs a current context for every
// call; knows nothing of the window toolkit.
#pragma once

#include "core/projection.h"
#include "core/redraw.h"
#include "core/scene.h"

namespace gl {

/// Owns what one context holds for a scene: display list 1 and the element lists, the pixel ratio
/// list 1 was compiled for, and the redraw planner that knows what the framebuffer keeps.
class Renderer {
public:
    /// In a new context: fixed lighting and material, list 1 reserved, the scene compiled for
    /// pixel_ratio. The next frame is drawn afresh.
    void initialize(core::Scene& scene, double pixel_ratio);

    /// Compiles list 1, and the element lists whose geometry changed, for pixel_ratio.
    void compile(core::Scene& scene, double pixel_ratio);

    /// Draws one frame of the scene in this view into the bound framebuffer: list 1 compiled again
    /// first when the view's pixel ratio is not the one it was compiled for, then either the whole
    /// frame afresh or only the recoloured elements over the kept one, as the planner says.
    /// Returns what it drew.
    const core::RedrawPlan& paint(core::Scene& scene, const core::FrameView& frame);

    /// One frame drawn afresh whatever the plan, and not noted as drawn: for a picture in another
    /// framebuffer. keep_ids leaves each pixel's element id in the stencil buffer, as paint does.
    void paint_full(const core::FrameView& frame, bool keep_ids = true) const;

    /// Deletes the element lists and list 1 (before the context goes); the next frame is drawn afresh.
    void release(core::Scene& scene);

    /// The framebuffer no longer holds the last frame (a new one, or resized): the next is full.
    void forget() { planner_.forget(); }

    /// What the last paint drew: the whole scene, or some elements over the frame before it.
    const core::RedrawPlan& last_frame() const { return last_frame_; }

    /// The device pixel ratio list 1 was last compiled for.
    double compiled_ratio() const { return compiled_ratio_; }

private:
    core::RedrawPlanner planner_;
    core::RedrawPlan last_frame_;
    double compiled_ratio_ = 1;
};

}  // namespace gl
