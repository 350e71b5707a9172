#include "core/motion.h"

#include <algorithm>

namespace core {

namespace {

// Only an element with at most this many pixels open to it is drawn light, and with at most
// kCoarseMostOpen coarse: over a larger area the lighting, taken at fewer vertices, would show the
// difference.
constexpr std::int64_t kLightMostOpen = 256;
constexpr std::int64_t kCoarseMostOpen = 64;

double vertices(const TElement& e, Detail d)
{
    return d == Detail::hidden ? 0 : static_cast<double>(vertex_count(e, detail_grid(d)));
}

}  // namespace

const Grid& detail_grid(Detail d)
{
    static constexpr Grid kNone{0, 0, 0, 0};
    switch (d) {
        case Detail::coarse: return kCoarseGrid;
        case Detail::light: return kLightGrid;
        case Detail::plain_caps: return kPlainCapsGrid;
        case Detail::full: return kFullGrid;
        case Detail::hidden: break;
    }
    return kNone;
}

const MotionPlan& MotionPlanner::plan(const Scene& scene, const FrameView& frame, const MotionBudget& budget)
{
    MotionPlan& plan = plan_;
    plan.lighter = false;
    plan.detail.clear();
    plan.hidden = plan.light = 0;
    plan.full_vertices = 0;
    for (const auto& e : scene) plan.full_vertices += vertices(e, Detail::full);
    plan.vertices = plan.full_vertices;
    if (plan.full_vertices <= budget.vertices)
        return plan;

    plan.lighter = true;
    plan.detail.assign(scene.size(), Detail::full);
    cover_.update(scene, frame);
    open_.resize(scene.size());
    shown_.clear();
    for (std::size_t i = 0; i < scene.size(); ++i) {
        open_[i] = cover_.open_pixels(i, kLightMostOpen + 1);
        if (open_[i] == 0) {
            plan.detail[i] = Detail::hidden;
            plan.vertices -= vertices(scene[i], Detail::full);
            ++plan.hidden;
        } else {
            shown_.push_back(i);
        }
    }
    if (!budget.lighter_forms)
        return plan;

    // The least seen first: a lighter form changes pixels only where its element shows.
    std::stable_sort(shown_.begin(), shown_.end(),
                     [this](std::size_t a, std::size_t b) { return open_[a] < open_[b]; });
    const auto lighten = [&](std::size_t i, Detail to) {
        const TElement& e = scene[i];
        const double saved = vertices(e, plan.detail[i]) - vertices(e, to);
        if (saved <= 0)
            return;
        plan.light += plan.detail[i] == Detail::full ? 1 : 0;
        plan.detail[i] = to;
        plan.vertices -= saved;
    };
    // Plain caps change the fewest pixels, then the light and coarse forms of what shows least.
    for (std::size_t k = 0; k < shown_.size() && plan.vertices > budget.vertices; ++k)
        lighten(shown_[k], Detail::plain_caps);
    for (std::size_t k = 0; k < shown_.size() && plan.vertices > budget.vertices; ++k) {
        const std::int64_t open = open_[shown_[k]];
        if (open > kLightMostOpen)
            break;
        lighten(shown_[k], open <= kCoarseMostOpen ? Detail::coarse : Detail::light);
    }
    return plan;
}

std::size_t MotionPlanner::bytes() const
{
    return cover_.bytes() + plan_.detail.capacity() * sizeof(Detail) + open_.capacity() * sizeof(std::int64_t) +
           shown_.capacity() * sizeof(std::size_t);
}

MotionPlan plan_motion(const Scene& scene, const FrameView& frame, const MotionBudget& budget)
{
    MotionPlanner planner;
    return planner.plan(scene, frame, budget);
}

}  // namespace core
