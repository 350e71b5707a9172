// What a frame drawn while the view moves draws of each element: nothing where it cannot show,
// its full form, or, while the frame would still be slow, its lighter form (kLightGrid) for the
// elements that show least, each on a few pixels at most.
// Standard C++ only: the renderer draws what the plan says.
#pragma once

#include "core/projection.h"
#include "core/scene.h"

#include <cstdint>
#include <vector>

namespace core {

/// How one element is drawn in a moving frame.
enum class Detail : std::uint8_t { hidden, light, full };

/// The limits a moving frame is planned within.
struct MotionBudget {
    /// Vertices a frame may send down and stay fluid (about 31 to 35 ns each on a software renderer).
    double vertices = 0.8e6;
    /// Whether elements may be drawn in their lighter form; without, only what cannot show is left out.
    bool lighter_forms = true;
};

struct MotionPlan {
    /// False: the scene is drawn exactly as a still frame draws it, from list 1.
    bool lighter = false;
    /// Per element, in scene order (empty unless lighter).
    std::vector<Detail> detail;
    /// Vertices the frame sends down, and the full frame would.
    double vertices = 0, full_vertices = 0;
    std::size_t hidden = 0, light = 0;
};

/// Plans a frame of the scene in this view while the view moves. A scene whose full frame stays
/// within the budget is drawn exactly; otherwise the elements that cannot show are left out (the
/// picture stays exact) and, while the frame is still over the budget, the elements with the fewest
/// pixels open to them, a few hundred at most, are drawn in their lighter form.
MotionPlan plan_motion(const Scene& scene, const FrameView& frame, const MotionBudget& budget = {});

}  // namespace core
