// What the next frame has to draw. A frame drawn afresh leaves in the framebuffer, next to the colour
// and depth of every pixel, the id of the element that shows there (frame_id). When nothing but
// element colours changed since, the next frame only paints those elements again over the kept
// buffers, each where its id is kept and at the depth kept there; anything else draws afresh.
// Standard C++ only: the window feeds it what it draws with, the back end draws what it says.
#pragma once

#include "core/camera.h"
#include "core/projection.h"
#include "core/scene.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

struct RedrawPlan {
    bool full = true;  ///< draw the whole frame afresh
    /// Otherwise the elements to paint again over the kept frame, in scene order; none when the
    /// kept frame is already right.
    std::vector<std::size_t> elements;
    /// The pixels they are painted within: device pixels, OpenGL window coordinates (origin
    /// bottom-left). Outside it nothing changes.
    Viewport clip;
};

/// Remembers what the framebuffer holds since the last frame and plans the next one.
///
/// A frame is partial only when the framebuffer still holds the last frame (no forget() since)
/// with the element ids kept, the frame view, the bounds and every element's geometry and list are the same, and only
/// colours differ. Then the plan paints again, in scene order and within the projected bounds of the elements whose
/// colour changed (the clip), those elements and the elements sharing an id with one of them whose projected bounds,
/// within the clip, overlap those of one painted, directly or through others painted. With no more elements than ids
/// that is just the changed ones.
///
/// Why that is exact: outside the clip no pixel shows an element whose colour changed. Inside, a
/// pixel keeps one id, that of the element whose fragment won it in the full frame, the first
/// fragment at its nearest depth. Painted in scene order, each pixel taken by the first fragment
/// that reaches it at its id and its kept depth, that same fragment takes it again whenever its
/// element is painted: no earlier fragment had that depth there, or it would have won. A pixel of
/// the clip won by an element of the same id that is not painted lies outside the bounds of every
/// painted element, so nothing painted reaches it. The bounds hold a sphere around all the element
/// draws (surface_bound) with room for rounding; where that is unknown, the element may be anywhere.
class RedrawPlanner {
public:
    /// The buffers no longer hold the last frame (a new context or framebuffer): the next is full.
    void forget() { held_ = false; }

    /// What the next frame must draw for this scene and view.
    RedrawPlan plan(const Scene& scene, const FrameView& frame) const;

    /// The frame was drawn as planned: the buffers now hold this scene in this view, and with
    /// ids_kept the element ids beside it.
    void drawn(const Scene& scene, const FrameView& frame, bool ids_kept);

private:
    struct Drawn {
        ElementKey geometry;
        Colour colour;
        unsigned list = 0;
    };
    bool held_ = false;
    bool ids_kept_ = false;
    FrameView frame_;
    Bounds bounds_;
    std::vector<Drawn> elements_;
};

}  // namespace core
