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
    /// Drawn as the frame after an element was taken out or put in (EditPlan), over the one before.
    bool edit = false;

    /// Whether the frame wrote any pixel: false only when the kept frame was already right.
    bool drew() const { return full || edit || !elements.empty(); }
};

/// The frame after one element was taken out of the scene or put in (a delete, its undo, its
/// redo), drawn over the frame before it; why it is exact is told above RedrawPlanner::plan_edit.
struct EditPlan {
    bool partial = false;  ///< false: draw the whole frame afresh
    /// Elements before the edit, in scene order, that claim at their kept depth the pixels of their
    /// id they reach, so that no renumbering below touches them.
    std::vector<std::size_t> keep;
    /// Ids changed where they are kept: from, to, within clip (device pixels), in order.
    struct Renumber {
        std::uint32_t from = 0, to = 0;
        Viewport clip;
    };
    std::vector<Renumber> renumber;
    /// Boxes drawn afresh after that, each with the elements that can show in it, in scene order.
    struct Region {
        Viewport clip;
        std::vector<std::size_t> elements;
    };
    std::vector<Region> regions;
};

/// Remembers what the framebuffer holds since the last frame and plans the next one: partial
/// only when nothing but element colours changed; why that is exact opens redraw.cpp.
class RedrawPlanner {
public:
    /// The buffers no longer hold the last frame (a new context or framebuffer): the next is full.
    void forget() { held_ = false, colours_only_ = false; }

    /// Since the last frame drawn nothing but element colours changed (a selection): the next plan
    /// compares the colours alone. Any compilation in between must say reshaped().
    void recoloured() { colours_only_ = held_; }
    /// Elements may have changed in any way since the last frame drawn: the next plan compares all.
    void reshaped() { colours_only_ = false; }

    /// What the next frame must draw for this scene and view.
    RedrawPlan plan(const Scene& scene, const FrameView& frame) const;

    /// When plan says full: the frame after one element was taken out or put in and perhaps some
    /// recoloured, drawn over the one kept, or not partial. hidden: per element of scene, those the
    /// occlusion proves show at no pixel of its frame (empty: none known).
    EditPlan plan_edit(const Scene& scene, const FrameView& frame, const std::vector<char>& hidden) const;

    /// The frame was drawn as planned: the buffers now hold this scene in this view, and with
    /// ids_kept the element ids beside it. hidden: per element, those that show at no pixel of it
    /// (empty: none known).
    void drawn(const Scene& scene, const FrameView& frame, bool ids_kept, const std::vector<char>& hidden = {});

private:
    struct Drawn {
        ElementKey geometry;
        Colour colour;
        unsigned list = 0;
        bool hidden = false;
        double box[4] = {0, 0, -1, -1};  ///< where it may leave fragments (device pixels)
    };
    bool held_ = false;
    bool ids_kept_ = false;
    bool colours_only_ = false;  ///< told that only colours changed since the frame drawn
    FrameView frame_;
    Bounds bounds_;
    std::vector<Drawn> elements_;
};

}  // namespace core
