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

// Whether the exact projection of p could land within the largest radius of the mouse (true also
// whenever the estimate is too unsure to tell).
bool may_be_candidate(const ViewMatrix& m, const TVec3d& p, double factor, const Offset& mouse)
{
    const double vx = m.xx * p.x + m.xy * p.y + m.xz * p.z + m.sx;
    const double vy = m.yy * p.y + m.yz * p.z + m.sy;
    const double vz = m.zx * p.x + m.zy * p.y + m.zz * p.z + m.sz;
    const double err = kRelativeSlack * (std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z) + m.shift_size);
    const double az = std::fabs(vz);
    if (!(az > 4 * err))
        return true;  // at the eye plane, or not finite: let the exact projection decide
    // How far the estimated pixel can be from the exact one, for each axis.
    const double reach = 16.5 + 1.0;
    const double slack_x = factor * err * (1 + 2 * std::fabs(vx) / az) / az * 2;
    const double slack_y = factor * err * (1 + 2 * std::fabs(vy) / az) / az * 2;
    const double px = vx * factor / az, py = vy * factor / az;
    return std::fabs(px - mouse.x) <= reach + slack_x && std::fabs(py - mouse.y) <= reach + slack_y;
}

}  // namespace

PickResult find_point(const Scene& scene, const Camera& cam, const Viewport& vp, std::int32_t X, std::int32_t Y)
{
    const double factor = pick_factor(vp.vp_h);
    const Offset m = mouse_offset(vp, X, Y);
    const ViewMatrix view(cam);

    // One pass keeps the best candidate of every radius; the smallest radius that found one decides.
    constexpr int kTiers = std::size(kPickRadii);
    PickResult best[kTiers];
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(scene.elements.size()); ++i) {
        for (const TSurfacePoint& p : scene.elements[i]->points) {
            if (!may_be_candidate(view, p.pos, factor, m))
                continue;
            const TVec3d V = rotate_point(cam, p.pos);
            std::int32_t sx, sy;
            if (!pick_coordinate(V.x, factor, V.z, sx) || !pick_coordinate(V.y, factor, V.z, sy))
                continue;
            const std::int64_t dx = std::int64_t{sx} - m.x, dy = std::int64_t{sy} - m.y;
            // Beyond the largest radius on either axis: no candidate, and no square to overflow.
            if (std::llabs(dx) > kMaxRadius || std::llabs(dy) > kMaxRadius)
                continue;
            const std::int32_t d2 = static_cast<std::int32_t>(dx * dx + dy * dy);
            for (int t = 0; t < kTiers; ++t) {
                PickResult& b = best[t];
                if (d2 < kPickRadii[t] * kPickRadii[t] && (b.found < 0 || V.z > b.depth))
                    b = {i, &p, V.z};
            }
        }
    }
    for (const PickResult& b : best)
        if (b.found >= 0)
            return b;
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
    for (auto& e : scene.elements)
        e->active = false;
    if (r.found < 0)
        return PickOutcome::Missed;
    if (!pending) {
        scene.elements[r.found]->active = true;
        return PickOutcome::Selected;
    }
    if (pending->h == 0)
        return PickOutcome::Refused;
    // The new element copies the point before the next compilation releases it.
    scene.add(make_attached(*r.best, *pending));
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
