// What the next frame has to draw. A frame drawn afresh leaves in the framebuffer, next to the colour
// and depth of every pixel, the id of the element that shows there (frame_id). When nothing but
// element colours changed since, the next frame only paints those elements again over the kept
// buffers, each where its id is kept and at the depth kept there; anything else draws afresh.
// Standard C++ only: the window feeds it what it draws with, the back end draws what it says.
#pragma once

#include "camera.h"
#include "projection.h"
#include "scene.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace core {

/// Everything a frame's picture depends on besides the scene.
struct FrameSetting {
    Viewport vp;  ///< logical pixels
    Projection proj;
    Camera cam;
    double pixel_ratio = 1;
    std::int32_t device_w = 0, device_h = 0;  ///< the framebuffer's size in device pixels
    bool ids_kept = false;                    ///< the framebuffer has room for the element ids
};

struct RedrawPlan {
    bool full = true;  ///< draw the whole frame afresh
    /// Otherwise the elements to paint again over the kept frame, in scene order; none when the
    /// kept frame is already right.
    std::vector<std::size_t> elements;
};

/// Remembers what the framebuffer holds since the last frame and plans the next one.
///
/// A frame is partial only when the framebuffer still holds the last frame (no forget() since),
/// the setting, the bounds and every element's geometry and list are the same, and only colours
/// differ. Then the plan paints again the elements whose colour changed together with every
/// element that shares an id with one of them, in scene order. A pixel keeps one id; when ids
/// repeat, painting all of that id's elements in the order of the full frame, each pixel taken by
/// the first fragment that reaches it at its kept depth, gives it back to the element that won it
/// there in the full frame, whatever overlaps and ties there are. With no more elements than ids,
/// that is just the changed elements.
class RedrawPlanner {
public:
    /// The buffers no longer hold the last frame (a new context or framebuffer): the next is full.
    void forget() { held_ = false; }

    /// What the next frame must draw for this scene and setting.
    RedrawPlan plan(const Scene& scene, const FrameSetting& setting) const;

    /// The frame was drawn as planned: the buffers now hold this scene under this setting.
    void drawn(const Scene& scene, const FrameSetting& setting);

private:
    struct Drawn {
        ElementKey geometry;
        Colour colour;
        unsigned list = 0;
    };
    bool held_ = false;
    FrameSetting setting_;
    Bounds bounds_;
    std::vector<Drawn> elements_;
};

}  // namespace core
