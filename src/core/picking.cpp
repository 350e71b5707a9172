#include "picking.h"

#include "checked.h"
#include "projection.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>
#include <cstdlib>
#include <numbers>

namespace core {

namespace {

// The largest radius: the reach of the whole search.
constexpr std::int32_t kMaxRadius = std::end(kPickRadii)[-1];

// Pixel offset of a view coordinate as the pick computes it; false when it has no 32-bit value.
bool pick_coordinate(double c, double factor, double z, std::int32_t& out)
{
    const long double v = std::nearbyint(static_cast<long double>(c) * factor / std::fabs(z));
    if (!(v >= -2147483648.0L && v <= 2147483647.0L))
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

double pick_factor(std::int32_t vp_h)
{
    return static_cast<double>(std::fabs(vp_h * kFocal));
}

namespace {

// Bound on |polar form - matrix| for a point of the given size: a thousand times the rounding both
// ways can accumulate.
constexpr double kRelativeSlack = 1e-12;

// Whether any point of the element's bounding sphere could project within reach of the mouse.
// On either axis the offset f v / |v.z| - m is bounded over the sphere by a linear form in v.
bool sphere_may_reach(const ViewMatrix& m, double shift_size, const TElement& e, double factor, const Offset& mouse)
{
    if (e.bound_radius < 0)
        return true;  // no bound known: look at every point
    const TVec3d& c = e.bound_centre;
    const double cx = m.xx * c.x + m.xy * c.y + m.xz * c.z + m.sx;
    const double cy = m.yy * c.y + m.yz * c.z + m.sy;
    const double cz = m.zx * c.x + m.zy * c.y + m.zz * c.z + m.sz;
    const double r =
        e.bound_radius * (1 + 1e-9) +
        3 * kRelativeSlack * (std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z) + e.bound_radius + shift_size);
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
    double depth;
    std::int32_t d2;
};

// Every surface point strictly within the largest radius of the mouse, in list order. Positions
// and depths come from the matrix wherever its error cannot change the outcome, and from the exact
// polar form wherever it could; every depth handed on is exact.
std::vector<InReach> points_in_reach(const Scene& scene, const Camera& cam, double factor, const Offset& m)
{
    const ViewMatrix view(cam);
    const double shift_size = std::fabs(view.sx) + std::fabs(view.sy) + std::fabs(view.sz);
    constexpr double kReach = kMaxRadius + 1.5;
    std::vector<InReach> found;
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(scene.elements.size()); ++i) {
        if (!sphere_may_reach(view, shift_size, *scene.elements[i], factor, m))
            continue;
        for (const TSurfacePoint& p : scene.elements[i]->points) {
            const TVec3d& q = p.pos;
            const TVec3d v = view.apply(q);
            const double err = kRelativeSlack * (std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z) + shift_size);
            const double az = std::fabs(v.z);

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
            const TVec3d V = rotate_point(cam, q);
            if (!settled && (!pick_coordinate(V.x, factor, V.z, sx) || !pick_coordinate(V.y, factor, V.z, sy)))
                continue;

            const std::int64_t dx = std::int64_t{sx} - m.x, dy = std::int64_t{sy} - m.y;
            // Beyond the largest radius on either axis: no candidate, and no square to overflow.
            if (std::llabs(dx) > kMaxRadius || std::llabs(dy) > kMaxRadius)
                continue;
            const std::int32_t d2 = static_cast<std::int32_t>(dx * dx + dy * dy);
            if (d2 < kMaxRadius * kMaxRadius)
                found.push_back({i, &p, V.z, d2});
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

// The element's point nearest the mouse, visible ones first; equal distances go to the nearer
// depth, then to the point met first. Null when it has no point with a projection.
PickResult nearest_point_of(const Scene& scene, std::int32_t element, const Camera& cam, double factor,
                            const Offset& m, const Sight& sight)
{
    PickResult best;
    bool best_visible = false;
    long double best_d2 = 0;
    for (const TSurfacePoint& p : scene.elements[element]->points) {
        const TVec3d V = rotate_point(cam, p.pos);
        std::int32_t sx = 0, sy = 0;
        if (!pick_coordinate(V.x, factor, V.z, sx) || !pick_coordinate(V.y, factor, V.z, sy))
            continue;
        const long double dx = static_cast<long double>(sx) - m.x, dy = static_cast<long double>(sy) - m.y;
        const long double d2 = dx * dx + dy * dy;
        const bool seen = sight.visible(p.pos);
        const bool better = !best.best || (seen && !best_visible) ||
                            (seen == best_visible && (d2 < best_d2 || (d2 == best_d2 && V.z > best.depth)));
        if (better) {
            best = {element, &p, V.z};
            best_visible = seen;
            best_d2 = d2;
        }
    }
    best.found = element;
    return best;
}

}  // namespace

PickResult find_point(const Scene& scene, const Camera& cam, const Viewport& vp, std::int32_t X, std::int32_t Y,
                      const Sight& sight)
{
    const double factor = pick_factor(vp.vp_h);
    const Offset m = mouse_offset(vp, X, Y);
    std::vector<InReach> points = points_in_reach(scene, cam, factor, m);

    // Where the mouse shows an element, only its points count.
    const std::int32_t under = sight.element_at(X, Y);
    if (under >= 0)
        std::erase_if(points, [under](const InReach& c) { return c.element != under; });

    // Nearest the eye first, list order among equals: the first visible point a radius holds is its choice.
    std::stable_sort(points.begin(), points.end(),
                     [](const InReach& a, const InReach& b) { return a.depth > b.depth; });
    constexpr int kTiers = std::size(kPickRadii);
    int decided = kTiers;  // the smallest radius with a choice so far
    PickResult choice;
    for (const InReach& c : points) {
        const int tier = first_tier(c.d2);
        if (tier >= decided || !sight.visible(c.point->pos))
            continue;
        decided = tier;
        choice = {c.element, c.point, c.depth};
        if (decided == 0)
            break;
    }
    if (choice.found < 0 && under >= 0)
        return nearest_point_of(scene, under, cam, factor, m, sight);
    return choice;
}

std::unique_ptr<TElement> make_attached(const TSurfacePoint& at, const AddRequest& add)
{
    auto e = std::make_unique<TElement>();
    e->p_start = at.base;
    const long double h = add.h;
    e->p_end = {static_cast<double>(h * at.normal.x + at.base.x), static_cast<double>(h * at.normal.y + at.base.y),
                static_cast<double>(h * at.normal.z + at.base.z)};
    e->kind = add.kind;
    e->r1 = add.r1;
    e->r2 = add.r2;
    e->cap_base = e->cap_top = true;
    e->red = Real48::from(add.red * 0.01L);
    e->green = Real48::from(add.green * 0.01L);
    e->blue = Real48::from(add.blue * 0.01L);
    return e;
}

PickOutcome set_active(Scene& scene, const Camera& cam, const Viewport& vp, std::int32_t X, std::int32_t Y,
                       const AddRequest* pending, const Sight& sight)
{
    const PickResult r = find_point(scene, cam, vp, X, Y, sight);
    for (auto& e : scene.elements) e->active = false;
    if (r.found < 0)
        return PickOutcome::Missed;
    if (!pending) {
        scene.elements[r.found]->active = true;
        return PickOutcome::Selected;
    }
    // The new element copies the point before the next compilation releases it. One with no
    // direction (height 0, or a point with no normal) or a hemisphere of no radius would have no
    // surface: invisible, and beyond reach of any later click.
    if (!r.best)
        return PickOutcome::Refused;  // an element under the mouse with no point to stand on
    auto e = make_attached(*r.best, *pending);
    if (e->p_start == e->p_end || (e->kind == kind_hemisphere && e->r1 == 0))
        return PickOutcome::Refused;
    scene.add(std::move(e));
    return PickOutcome::Attached;
}

bool delete_active(Scene& scene, DrawSink& gl)
{
    auto& els = scene.elements;
    for (auto it = els.rbegin(); it != els.rend(); ++it) {
        if (!(*it)->active)
            continue;
        if ((*it)->list != 0)
            gl.delete_list((*it)->list);
        els.erase(std::next(it).base());
        return true;
    }
    return false;
}

}  // namespace core
