// What hides what in one frame, worked out on the CPU for the frames drawn while the view moves:
// every element that is a closed convex solid is drawn, shrunk within itself, into a buffer of
// depths at the frame's pixel centres; an element whose bounding box lies behind that buffer at
// every pixel it covers shows nowhere in the frame. Standard C++ only.
#pragma once

#include "core/projection.h"
#include "core/scene.h"

#include <cstdint>
#include <vector>

namespace core {

/// A depth buffer over the frame's viewport in device pixels, filled with the scene's inner solids.
class Occlusion {
public:
    /// Draws the inner solid of every element that has one: a cone with both ends closed (or
    /// meeting the axis), or a dome, wholly between the near and the far plane.
    Occlusion(const Scene& scene, const FrameView& frame);

    /// The pixels where a fragment of element i could show in front of every inner solid,
    /// counted up to limit (then limit); 0 means it shows nowhere in the frame.
    std::int64_t open_pixels(std::size_t i, std::int64_t limit) const;

    /// The number of pixels of the frame's viewport.
    std::int64_t pixels() const { return static_cast<std::int64_t>(w_) * h_; }

private:
    struct Projected {
        double x, y;  // window coordinates relative to the viewport, device pixels
        double q;     // 1 / distance in front of the eye, which runs linearly across the screen
    };
    // An element's bounding box in view coordinates, corners indexed by bits (x, y, z).
    struct Box {
        bool known = false;    // false: draws no surface or may reach the eye; never left out
        bool clipped = false;  // wholly outside the depth range
        bool hidden = false;   // behind the inner solids already drawn in front of it
        TVec3d corner[8];
        TVec3d centre;
        double nearest = 0;  // distance of its nearest corner
    };
    struct Solid;
    Projected project(const TVec3d& view_point) const;
    // Fills the faces of a convex solid (in view coordinates) that face the eye.
    void fill(const Solid& s);
    // Open pixels of a convex solid's faces towards the eye, counted up to limit.
    std::int64_t open_in(const Solid& s, std::int64_t limit) const;
    // The box as a solid.
    static Solid solid_of(const Box& box);

    ViewMatrix view_;
    double fx_ = 1, fy_ = 1;  // pixels per unit of x / d and y / d
    double z_near_ = 1, z_far_ = 10;
    double slack_ = 1;  // a depth counts as nearer than the buffer unless below it by this factor
    std::int32_t w_ = 0, h_ = 0;
    std::vector<float> depth_;     // per pixel 1 / distance, row 0 at the bottom; 0 where no inner solid lies
    std::vector<float> tile_far_;  // the least of depth_ over each tile
    std::int32_t tiles_w_ = 0, tiles_h_ = 0;
    std::vector<Box> boxes_;
};

}  // namespace core
