// What a frame drawn while the view moves draws of each element: nothing where it cannot show,
// its full form, or, while the frame would still be slow, a lighter form: first the full surface
// with plain caps, then, for the elements that show least, a coarser grid.
// Standard C++ only: the renderer draws what the plan says.
#pragma once

#include "core/compile.h"
#include "core/occlusion.h"
#include "core/projection.h"
#include "core/scene.h"

#include <cstdint>
#include <vector>

namespace core {

/// How one element is drawn in a moving frame, lightest first.
enum class Detail : std::uint8_t { hidden, coarse, light, plain_caps, full };

/// The grid an element is drawn with at this detail (hidden: none).
const Grid& detail_grid(Detail d);

/// The limits a moving frame is planned within.
struct MotionBudget {
    /// Vertices a frame may send down and stay fluid (about 100 ns each on a software renderer). A
    /// hundred closed cones stay within it: a scene of that size moves exactly.
    double vertices = 0.4e6;
    /// Whether elements may be drawn in their lighter forms; without, only what cannot show is left out.
    bool lighter_forms = true;
};

struct MotionPlan {
    /// False: the scene is drawn exactly as a still frame draws it, from list 1.
    bool lighter = false;
    /// Per element, in scene order (empty unless lighter).
    std::vector<Detail> detail;
    /// Vertices the frame sends down, and the full frame would.
    double vertices = 0, full_vertices = 0;
    /// Elements left out, and drawn in a form other than the full one.
    std::size_t hidden = 0, light = 0;
};

/// Plans the frames of a scene while the view moves, keeping from frame to frame what does not
/// depend on the camera.
class MotionPlanner {
public:
    /// Plans a frame of the scene in this view. A scene whose full frame stays within the budget is
    /// drawn exactly; otherwise the elements that cannot show are left out (the picture stays
    /// exact) and, while the frame is still over the budget, elements are drawn lighter: plain caps
    /// first, then the least seen in their light or coarse form, each on a few pixels at most.
    const MotionPlan& plan(const Scene& scene, const FrameView& frame, const MotionBudget& budget = {});

    /// The plan made last (none yet: not lighter).
    const MotionPlan& plan_of_last() const { return plan_; }

    /// Bytes held between frames.
    std::size_t bytes() const;

private:
    Occlusion cover_;
    MotionPlan plan_;
    std::vector<std::int64_t> open_;
    std::vector<std::size_t> shown_;
};

/// One frame's plan, from nothing kept (MotionPlanner::plan).
MotionPlan plan_motion(const Scene& scene, const FrameView& frame, const MotionBudget& budget = {});

}  // namespace core
