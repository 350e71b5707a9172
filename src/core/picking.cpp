#include "core/picking.h"

#include "core/checked.h"
#include "core/projection.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <numbers>
#include <vector>

namespace core {

namespace {

// The largest radius: the reach of the whole search.
constexpr std::int32_t kMaxRadius = std::end(kPickRadii)[-1];

// Bound on |polar form - matrix| for a point of the given size: a thousand times the rounding both
// ways can accumulate.
constexpr double kRelativeSlack = 1e-12;

// Whether any point of the element's bounding sphere could project within reach of the mouse.
// On either axis the offset f v / |v.z| - m is bounded over the sphere by a linear form in v.
bool sphere_may_reach(const ViewMatrix& m, double shift_size, const TElement& e, double factor, const Offset& mouse)
{
    if (e.cache.bound_radius < 0)
        return true;  // no bound known: look at every point
    const TVec3d& c = e.cache.bound_centre;
    const TVec3d v = m.apply(c);
    const double cx = v.x, cy = v.y, cz = v.z;
    const double r =
        e.cache.bound_radius * (1 + 1e-9) +
        3 * kRelativeSlack * (std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z) + e.cache.bound_radius + shift_size);
    if (!(std::fabs(cz) > 2 * r))
        return true;                   // reaches the eye plane, or not finite: look at every point
    const double s = cz < 0 ? -1 : 1;  // every point of the sphere has depth of this sign
    const double reach = kMaxRadius + 1.5;
    const double far_depth = s * cz + r;
    auto clear_of = [&](double along, double m_axis) {
        const double g = factor * along - m_axis * s * cz;
        return std::fabs(g) - r * std::hypot(factor, m_axis) > reach * far_depth;
    };
    return !clear_of(cx, mouse.x) && !clear_of(cy, mouse.y);
}

// Rounds an estimated pixel coordinate when no value within slack of it rounds otherwise.
bool settled_round(double estimate, double slack, std::int32_t& out)
{
    const double below = std::floor(estimate);
    if (std::fabs(estimate - below - 0.5) <= slack)
        return false;
    out = static_cast<std::int32_t>(std::nearbyint(estimate));
    return true;
}

// A surface point strictly within the largest radius of the mouse: its exact depth and squared distance.
struct InReach {
    std::int32_t element;
    PSurfacePoint point;
    double depth;  // view z, greater is nearer the eye
    double err;    // how far the exact depth may lie from depth; 0 once exact
    std::int32_t d2;
};

// Every surface point strictly within the largest radius of the mouse, in list order. Pixels come
// from the matrix wherever its error cannot change the rounding and from the exact polar form
// wherever it could; depths stay estimates until an order among them matters. With only >= 0,
// the points of that element alone. searched[i] keeps the points of element i alive wherever it was searched.
std::vector<InReach> points_in_reach(const Scene& scene, const Camera& cam, double factor, const Offset& m,
                                     std::int32_t only, std::vector<SurfacePoints>& searched)
{
    const ViewMatrix view(cam);
    const double shift_size = std::fabs(view.sx) + std::fabs(view.sy) + std::fabs(view.sz);
    constexpr double kReach = kMaxRadius + 1.5;
    std::vector<InReach> found;
    searched.assign(scene.size(), {});
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(scene.size()); ++i) {
        if ((only >= 0 && i != only) || !sphere_may_reach(view, shift_size, scene[i], factor, m))
            continue;
        searched[i] = surface_points(scene[i]);
        for (const TSurfacePoint& p : searched[i]) {
            const TVec3d& q = p.pos;
            const TVec3d v = view.apply(q);
            const double err = kRelativeSlack * (std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z) + shift_size);
            const double az = std::fabs(v.z);

            InReach c{i, &p, v.z, err, 0};
            std::int32_t sx = 0, sy = 0;
            bool settled = false;
            if (az > 4 * err) {
                // How far the exact pixel can lie from the estimate on each axis.
                const double slack_x = 2 * factor * err * (1 + 2 * std::fabs(v.x) / az) / az;
                const double slack_y = 2 * factor * err * (1 + 2 * std::fabs(v.y) / az) / az;
                const double px = v.x * factor / az, py = v.y * factor / az;
                if (std::fabs(px - m.x) > kReach + slack_x || std::fabs(py - m.y) > kReach + slack_y)
                    continue;
                settled = settled_round(px, slack_x, sx) && settled_round(py, slack_y, sy);
            }
            if (!settled) {
                const TVec3d V = rotate_point(cam, q);
                if (!pick_coordinate(V.x, factor, V.z, sx) || !pick_coordinate(V.y, factor, V.z, sy))
                    continue;
                c.depth = V.z, c.err = 0;
            }

            const std::int64_t dx = std::int64_t{sx} - m.x, dy = std::int64_t{sy} - m.y;
            // Beyond the largest radius on either axis: no candidate, and no square to overflow.
            if (std::llabs(dx) > kMaxRadius || std::llabs(dy) > kMaxRadius)
                continue;
            c.d2 = static_cast<std::int32_t>(dx * dx + dy * dy);
            if (c.d2 < kMaxRadius * kMaxRadius)
                found.push_back(c);
        }
    }
    return found;
}

// The first radius (as an index into kPickRadii) that holds a point at squared distance d2.
int first_tier(std::int32_t d2)
{
    int t = 0;
    while (d2 >= kPickRadii[t] * kPickRadii[t]) ++t;
    return t;
}

// Orders points nearest the eye first, the one met first among equal depths. Estimates sort the
// points; wherever neighbours lie closer than the estimates' error, their exact depths decide.
void sort_by_depth(std::vector<InReach>& points, const Camera& cam)
{
    // The points were gathered in list order: the element, then the point's place in its list.
    auto met_first = [](const InReach& a, const InReach& b) {
        return a.element != b.element ? a.element < b.element : a.point < b.point;
    };
    auto nearer = [&](const InReach& a, const InReach& b) {
        return a.depth != b.depth ? a.depth > b.depth : met_first(a, b);
    };
    std::sort(points.begin(), points.end(), nearer);
    double most_err = 0;
    for (const InReach& c : points) most_err = std::max(most_err, c.err);
    if (most_err == 0)
        return;
    for (std::size_t i = 0; i < points.size();) {
        std::size_t j = i + 1;
        while (j < points.size() && points[j - 1].depth - points[j].depth <= 2 * most_err) ++j;
        if (j - i > 1) {
            for (std::size_t k = i; k < j; ++k)
                if (points[k].err != 0)
                    points[k].depth = rotate_point(cam, points[k].point->pos).z, points[k].err = 0;
            std::sort(points.begin() + i, points.begin() + j, nearer);
        }
        i = j;
    }
}

// The element's point nearest the mouse, visible ones first; equal distances go to the nearer
// depth, then to the point met first. Null when none of its points has a projection.
PickResult nearest_point_of(const Scene& scene, std::int32_t element, const Camera& cam, std::int32_t vp_h,
                            const Offset& m, const Sight& sight)
{
    struct Seen {
        long double d2;
        double depth;
        PSurfacePoint point;
    };
    std::vector<Seen> seen;
    SurfacePoints points = surface_points(scene[element]);
    for (const TSurfacePoint& p : points) {
        const PickProjection at = pick_projection(cam, vp_h, p.pos);
        if (!at.fits)
            continue;
        const long double dx = static_cast<long double>(at.offset.x) - m.x;
        const long double dy = static_cast<long double>(at.offset.y) - m.y;
        seen.push_back({dx * dx + dy * dy, at.view.z, &p});
    }
    if (seen.empty())
        return {element, nullptr, 0, {}};
    std::stable_sort(seen.begin(), seen.end(),
                     [](const Seen& a, const Seen& b) { return a.d2 != b.d2 ? a.d2 < b.d2 : a.depth > b.depth; });
    const auto shown =
        std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return sight.visible(s.point->pos); });
    const Seen& best = shown != seen.end() ? *shown : seen.front();
    return {element, best.point, best.depth, std::move(points)};
}

}  // namespace

PickResult find_point(const Scene& scene, const Camera& cam, const Viewport& vp, std::int32_t X, std::int32_t Y,
                      const Sight& sight)
{
    const Offset m = mouse_offset(vp, X, Y);
    // Where the mouse shows an element, only its points count.
    const std::int32_t under = sight.element_at(X, Y);
    std::vector<SurfacePoints> searched;
    const std::vector<InReach> points = points_in_reach(scene, cam, pick_factor(vp.vp_h), m, under, searched);

    // Radius by radius: the nearest visible point that one holds decides, and a smaller radius held
    // none, visible or not.
    constexpr int kTiers = std::size(kPickRadii);
    std::vector<InReach> tier[kTiers];
    for (const InReach& c : points) tier[first_tier(c.d2)].push_back(c);
    for (std::vector<InReach>& held : tier) {
        sort_by_depth(held, cam);
        for (const InReach& c : held) {
            if (sight.visible(c.point->pos)) {
                const double depth = c.err == 0 ? c.depth : rotate_point(cam, c.point->pos).z;
                return {c.element, c.point, depth, std::move(searched[c.element])};
            }
        }
    }
    if (under >= 0)
        return nearest_point_of(scene, under, cam, vp.vp_h, m, sight);
    return {};
}

}  // namespace core
