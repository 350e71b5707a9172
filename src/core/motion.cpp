#include "core/motion.h"

#include "core/compile.h"
#include "core/occlusion.h"

#include <algorithm>

namespace core {

namespace {

// Only an element with at most this many pixels open to it is drawn lighter: over a larger area
// the lighting, taken at fewer vertices, would show the difference.
constexpr std::int64_t kLightMostOpen = 256;

double vertices(const TElement& e, const Grid& grid)
{
    return static_cast<double>(vertex_count(e, grid));
}

}  // namespace

MotionPlan plan_motion(const Scene& scene, const FrameView& frame, const MotionBudget& budget)
{
    MotionPlan plan;
    for (const auto& e : scene) plan.full_vertices += vertices(e, kFullGrid);
    plan.vertices = plan.full_vertices;
    if (plan.full_vertices <= budget.vertices)
        return plan;

    plan.lighter = true;
    plan.detail.assign(scene.size(), Detail::full);
    const Occlusion cover(scene, frame);
    std::vector<std::int64_t> open(scene.size());
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < scene.size(); ++i) {
        open[i] = cover.open_pixels(i, kLightMostOpen + 1);
        if (open[i] == 0) {
            plan.detail[i] = Detail::hidden;
            plan.vertices -= vertices(scene[i], kFullGrid);
            ++plan.hidden;
        } else {
            shown.push_back(i);
        }
    }

    // The least seen first: a lighter form changes pixels only where its element shows.
    std::stable_sort(shown.begin(), shown.end(), [&open](std::size_t a, std::size_t b) { return open[a] < open[b]; });
    for (std::size_t i : shown) {
        if (!budget.lighter_forms || plan.vertices <= budget.vertices || open[i] > kLightMostOpen)
            break;
        const TElement& e = scene[i];
        const double saved = vertices(e, kFullGrid) - vertices(e, kLightGrid);
        if (saved <= 0)
            continue;
        plan.detail[i] = Detail::light;
        plan.vertices -= saved;
        ++plan.light;
    }
    return plan;
}

}  // namespace core
