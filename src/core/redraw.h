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

/// Remembers what the framebuffer holds since the last frame and plans the next one: partial
/// only when nothing but element colours changed; why that is exact opens redraw.cpp.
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
