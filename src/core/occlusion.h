// What hides what in one frame, worked out on the CPU for the frames drawn while the view moves:
// every element that is a closed convex solid is drawn, shrunk within itself, into a buffer of
// depths at the frame's pixel centres; an element whose bounding box lies behind that buffer at
// every pixel it covers shows nowhere in the frame. Standard C++ only.
#pragma once

#include "core/projection.h"
#include "core/scene.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace core {

/// A depth buffer over the frame's viewport in device pixels, filled with the scene's inner solids.
/// Kept from frame to frame, it keeps what does not depend on the camera (each element's bounds,
/// placement and inner solid) for as long as the element's geometry stays the same.
class Occlusion {
public:
    Occlusion() = default;
    /// The occlusion of one frame (update on an empty one).
    Occlusion(const Scene& scene, const FrameView& frame) { update(scene, frame); }

    /// Draws the inner solid of every element that has one: a cone with both ends closed (or
    /// meeting the axis), or a dome, wholly between the near and the far plane.
    void update(const Scene& scene, const FrameView& frame);

    /// The pixels where a fragment of element i could show in front of every inner solid,
    /// counted up to limit (then limit); 0 means it shows nowhere in the frame.
    std::int64_t open_pixels(std::size_t i, std::int64_t limit) const;

    /// The number of pixels of the frame's viewport.
    std::int64_t pixels() const { return static_cast<std::int64_t>(w_) * h_; }

    /// Bytes held between frames.
    std::size_t bytes() const;

private:
    struct Projected {
        double x, y;  // window coordinates relative to the viewport, device pixels
        double q;     // 1 / distance in front of the eye, which runs linearly across the screen
    };
    // What the element's geometry gives, in scene coordinates.
    struct Shape {
        ElementKey key;
        bool cached = false;     // worked out from key
        bool known = false;      // false: draws no surface
        std::uint8_t inner = 0;  // the inner solid it has: none, a cone's or a dome's
        TVec3d centre;           // the sphere surface_bound gives
        double radius = 0;
        Affine3d place;  // local to scene coordinates, start + R local, R from the single-precision
                         // matrix the placement draws with
        double len = 0, across = 0, r1 = 0, r2 = 0;
        double room = 0;   // what surface_bound allows beyond the axis box for rounding
        double reach = 0;  // |centre|: with the camera's shift, what the placement's rounding scales with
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
    static Shape shape_of(const TElement& e);
    // Local coordinates of an element to view coordinates.
    Affine3d affine(const Shape& s) const;
    // The element's inner solid in view coordinates.
    Solid inner_solid(const Shape& s) const;
    Projected project(const TVec3d& view_point) const;
    // Fills the faces of a convex solid (in view coordinates) that face the eye.
    void fill(const Solid& s);
    // Open pixels of a box's surface towards the eye, counted up to limit.
    std::int64_t open_in(const Box& box, std::int64_t limit) const;
    // Whether a box lies behind the farthest inner solid of every tile it touches (then hidden
    // without a look at its pixels); false too when it lies outside the view.
    bool behind_tiles(const Box& box, bool& outside) const;
    // The least depth of each tile a filled solid touches, taken again.
    void refresh_tiles(const Solid& s);

    ViewMatrix view_{Camera{}};
    double fx_ = 1, fy_ = 1;  // pixels per unit of x / d and y / d
    double z_near_ = 1, z_far_ = 10;
    double slack_ = 1;  // a depth counts as nearer than the buffer unless below it by this factor
    std::int32_t w_ = 0, h_ = 0;
    std::vector<float> depth_;     // per pixel 1 / distance, row 0 at the bottom; 0 where no inner solid lies
    std::vector<float> tile_far_;  // the least of depth_ over each tile
    std::int32_t tiles_w_ = 0, tiles_h_ = 0;
    std::vector<Shape> shapes_;
    std::vector<Box> boxes_;
    std::vector<std::pair<double, std::size_t>> order_;  // the elements with an inner solid by their nearest corner
};

}  // namespace core
