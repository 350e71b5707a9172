#include "picking.h"

#include "checked.h"
#include "projection.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace core {

namespace {

constexpr std::int32_t kMaxRadius = 16;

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

// The view transform as a matrix: the same turn as rotate_point's polar form, to within a few
// units in the last place. Used only to rule points out; every point it cannot rule out is
// projected again exactly.
struct ViewMatrix {
    double xx, xy, xz, yy, yz, zx, zy, zz;  // Vx = xx x + xy y + xz z, Vy = yy y + yz z, Vz = zx x + zy y + zz z
    double sx, sy, sz;
    double shift_size;

    explicit ViewMatrix(const Camera& cam)
    {
        constexpr double rad = std::numbers::pi / 180;
        const double sa = std::sin(cam.angle_x * rad), ca = std::cos(cam.angle_x * rad);
        const double sb = std::sin(cam.angle_y * rad), cb = std::cos(cam.angle_y * rad);
        xx = cb, xy = sa * sb, xz = ca * sb;
        yy = ca, yz = -sa;
        zx = -sb, zy = sa * cb, zz = ca * cb;
        sx = cam.shift_x, sy = cam.shift_y, sz = cam.shift_z;
        shift_size = std::fabs(sx) + std::fabs(sy) + std::fabs(sz);
    }
};

// Bound on |polar form - matrix| for a point of the given size: a thousand times the rounding both
// ways can accumulate.
constexpr double kRelativeSlack = 1e-12;

// Whether any point of the element's bounding sphere could project within reach of the mouse.
// On either axis the offset f v / |v.z| - m is bounded over the sphere by a linear form in v.
bool sphere_may_reach(const ViewMatrix& m, const TElement& e, double factor, const Offset& mouse)
{
    if (e.bound_radius < 0)
        return true;  // no bound known: look at every point
    const TVec3d& c = e.bound_centre;
    const double cx = m.xx * c.x + m.xy * c.y + m.xz * c.z + m.sx;
    const double cy = m.yy * c.y + m.yz * c.z + m.sy;
    const double cz = m.zx * c.x + m.zy * c.y + m.zz * c.z + m.sz;
    const double r =
        e.bound_radius * (1 + 1e-9) +
        3 * kRelativeSlack * (std::fabs(c.x) + std::fabs(c.y) + std::fabs(c.z) + e.bound_radius + m.shift_size);
    if (!(std::fabs(cz) > 2 * r))
        return true;                   // reaches the eye plane, or not finite: look at every point
    const double s = cz < 0 ? -1 : 1;  // every point of the sphere has depth of this sign
    const double reach = 16.5 + 1.0;
    const double far_depth = s * cz + r;
    auto clear_of = [&](double along, double m_axis) {
        const double g = factor * along - m_axis * s * cz;
        return std::fabs(g) - r * std::hypot(factor, m_axis) > reach * far_depth;
    };
    return !clear_of(cx, mouse.x) && !clear_of(cy, mouse.y);
}

// A point under consideration: its view depth as estimated (err > 0) or exact (err == 0).
struct Candidate {
    std::int32_t element = -1;
    PSurfacePoint point = nullptr;
    double depth = 0;
    double err = 0;
};

// Settles an estimate by projecting the point exactly.
void make_exact(Candidate& c, const Camera& cam)
{
    if (c.err != 0)
        c = {c.element, c.point, rotate_point(cam, c.point->pos).z, 0};
}

// Whether c lies strictly nearer the eye than b, as the exact depths say.
bool nearer(Candidate& c, Candidate& b, const Camera& cam)
{
    const double diff = c.depth - b.depth, tol = c.err + b.err;
    if (diff > tol)
        return true;
    if (diff < -tol)
        return false;
    make_exact(c, cam);
    make_exact(b, cam);
    return c.depth > b.depth;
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

}  // namespace

PickResult find_point(const Scene& scene, const Camera& cam, const Viewport& vp, std::int32_t X, std::int32_t Y)
{
    const double factor = pick_factor(vp.vp_h);
    const Offset m = mouse_offset(vp, X, Y);
    const ViewMatrix view(cam);
    constexpr double kReach = kMaxRadius + 1.5;

    // One pass keeps the best candidate of every radius; the smallest radius that found one decides.
    // Positions and depths come from the matrix wherever its error cannot change the outcome, and
    // from the exact polar form wherever it could.
    constexpr int kTiers = std::size(kPickRadii);
    Candidate best[kTiers];
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(scene.elements.size()); ++i) {
        if (!sphere_may_reach(view, *scene.elements[i], factor, m))
            continue;
        for (const TSurfacePoint& p : scene.elements[i]->points) {
            const TVec3d& q = p.pos;
            const double vx = view.xx * q.x + view.xy * q.y + view.xz * q.z + view.sx;
            const double vy = view.yy * q.y + view.yz * q.z + view.sy;
            const double vz = view.zx * q.x + view.zy * q.y + view.zz * q.z + view.sz;
            const double err = kRelativeSlack * (std::fabs(q.x) + std::fabs(q.y) + std::fabs(q.z) + view.shift_size);
            const double az = std::fabs(vz);

            Candidate c{i, &p, vz, err};
            std::int32_t sx = 0, sy = 0;
            bool settled = false;
            if (az > 4 * err) {
                // How far the exact pixel can lie from the estimate on each axis.
                const double slack_x = 2 * factor * err * (1 + 2 * std::fabs(vx) / az) / az;
                const double slack_y = 2 * factor * err * (1 + 2 * std::fabs(vy) / az) / az;
                const double px = vx * factor / az, py = vy * factor / az;
                if (std::fabs(px - m.x) > kReach + slack_x || std::fabs(py - m.y) > kReach + slack_y)
                    continue;
                settled = settled_round(px, slack_x, sx) && settled_round(py, slack_y, sy);
            }
            if (!settled) {
                const TVec3d V = rotate_point(cam, q);
                if (!pick_coordinate(V.x, factor, V.z, sx) || !pick_coordinate(V.y, factor, V.z, sy))
                    continue;
                c = {i, &p, V.z, 0};
            }

            const std::int64_t dx = std::int64_t{sx} - m.x, dy = std::int64_t{sy} - m.y;
            // Beyond the largest radius on either axis: no candidate, and no square to overflow.
            if (std::llabs(dx) > kMaxRadius || std::llabs(dy) > kMaxRadius)
                continue;
            const std::int32_t d2 = static_cast<std::int32_t>(dx * dx + dy * dy);
            for (int t = 0; t < kTiers; ++t) {
                Candidate& b = best[t];
                if (d2 < kPickRadii[t] * kPickRadii[t] && (b.element < 0 || nearer(c, b, cam)))
                    b = c;
            }
        }
    }
    for (Candidate& b : best) {
        if (b.element >= 0) {
            make_exact(b, cam);
            return {b.element, b.point, b.depth};
        }
    }
    return {};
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
                       const AddRequest* pending)
{
    const PickResult r = find_point(scene, cam, vp, X, Y);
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
