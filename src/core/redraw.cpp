// The redraw planner: what the next frame draws, and why a partial frame shows the same picture.
//
// A frame is partial only when the framebuffer still holds the last frame (no forget() since)
// with the element ids kept, the frame view, the bounds and every element's geometry and list
// are the same, and only colours differ. Then the plan paints again, in scene order and within
// the projected bounds of the elements whose colour changed (the clip), those elements and the
// elements sharing an id with one of them whose projected bounds, within the clip, overlap those
// of one painted, directly or through others painted. With no more elements than ids that is
// just the changed ones.
//
// Why that is exact: outside the clip no pixel shows an element whose colour changed. Inside, a
// pixel keeps one id, that of the element whose fragment won it in the full frame, the first
// fragment at its nearest depth. Painted in scene order, each pixel taken by the first fragment
// that reaches it at its id and its kept depth, that same fragment takes it again whenever its
// element is painted: no earlier fragment had that depth there, or it would have won. A pixel of
// the clip won by an element of the same id that is not painted lies outside the bounds of every
// painted element, so nothing painted reaches it. The bounds hold a sphere around all the element
// draws (surface_bound) with room for rounding; where that is unknown, the element may be anywhere.
// The bounds are projected with the camera's turns in double; the driver turns by the angle in
// single precision, whose rounding in radians grows with the angle (4 radians at 2^31 degrees),
// so beyond a few turns the two part ways and the frame is drawn afresh.
#include "core/redraw.h"

#include "core/compile.h"
#include "core/visibility.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace core {

namespace {

// A box of device pixels in OpenGL window coordinates (origin bottom-left), edges included.
struct Box {
    double x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
};

Box meet(const Box& a, const Box& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Box join(const Box& a, const Box& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Room in pixels for the rounding of the viewport and of the raster.
constexpr double kMargin = 2;

// The largest turn, in degrees, at which the driver's rotation stays within the bounds' room
// (single-precision radians off by at most 2e-6 there).
constexpr double kTrustedAngle = 1440;

Box view_box(const FrameView& s)
{
    const double r = s.pixel_ratio;
    return {s.vp.vp_x * r - kMargin, s.vp.vp_y * r - kMargin, (s.vp.vp_x + s.vp.vp_w) * r + kMargin,
            (s.vp.vp_y + s.vp.vp_h) * r + kMargin};
}

// Where an element can leave fragments: the view's part of a box around the projection of a sphere
// that holds everything it draws. Unknown (a segment, a sphere through the near plane, values that
// are not finite) counts as the whole view; a sphere wholly before the near plane as nowhere.
Box footprint(const TElement& e, const ViewMatrix& view, const FrameView& s)
{
    const Box whole = view_box(s);
    TVec3d centre;
    double r = 0;
    if (!surface_bound(e, centre, r))
        return whole;
    const TVec3d v = view.apply(centre);
    // Room for the frame's single-precision transforms.
    r += 1e-5 * (std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z) + r) + 1e-6;
    const double near = -v.z - r, far = -v.z + r;  // the sphere's depths before the eye
    if (far < s.proj.z_near)
        return {};
    if (!(near >= s.proj.z_near) || !std::isfinite(far))
        return whole;
    // The largest and the smallest of a / depth over the sphere, for a coordinate a within it.
    auto most = [&](double a) { return a >= 0 ? a / near : a / far; };
    auto least = [&](double a) { return a >= 0 ? a / far : a / near; };
    const double focal = s.proj.focal();
    const double left = s.vp.vp_x * s.pixel_ratio, bottom = s.vp.vp_y * s.pixel_ratio;
    const double half_w = s.vp.vp_w * s.pixel_ratio / 2, half_h = s.vp.vp_h * s.pixel_ratio / 2;
    const Box b{left + half_w * (1 + least(v.x - r) * focal / s.proj.aspect) - kMargin,
                bottom + half_h * (1 + least(v.y - r) * focal) - kMargin,
                left + half_w * (1 + most(v.x + r) * focal / s.proj.aspect) + kMargin,
                bottom + half_h * (1 + most(v.y + r) * focal) + kMargin};
    if (!(std::isfinite(b.x0) && std::isfinite(b.x1) && std::isfinite(b.y0) && std::isfinite(b.y1)))
        return whole;
    return meet(b, whole);
}

}  // namespace

RedrawPlan RedrawPlanner::plan(const Scene& scene, const FrameView& frame) const
{
    RedrawPlan full;
    if (!held_ || !ids_kept_ || frame.vp.empty() || !frame.proj.valid || !(frame == frame_) ||
        !(scene.bounds == bounds_) || scene.size() != elements_.size() ||
        !(std::fabs(frame.cam.angle_x) <= kTrustedAngle && std::fabs(frame.cam.angle_y) <= kTrustedAngle))
        return full;

    const std::size_t n = scene.size();
    std::vector<char> painted(n, 0);
    std::vector<bool> id_changed(kFrameIds + 1, false);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        const TElement& e = scene[i];
        const Drawn& before = elements_[i];
        if (e.cache.list == 0 || e.cache.list != before.list || !(element_key(e) == before.geometry))
            return full;
        if (!(draw_colour(e) == before.colour))
            painted[i] = 1, id_changed[frame_id(i)] = any = true;
    }

    RedrawPlan partial;
    partial.full = false;
    if (!any)
        return partial;

    // Only pixels the recoloured elements may reach can change: the rest is left alone (clipped).
    const ViewMatrix view(frame.cam);
    Box clip;
    for (std::size_t i = 0; i < n; ++i)
        if (painted[i])
            clip = join(clip, footprint(scene[i], view, frame));
    if (clip.empty())
        return partial;  // none of them shows

    // Within the clip, elements that share an id with a painted one join it where they may meet it
    // on the screen, and so on from them: those left out cannot reach a pixel a painted one reaches.
    for (std::uint32_t id = 1; id <= kFrameIds; ++id) {
        if (!id_changed[id] || id - 1 + kFrameIds >= n)
            continue;  // unchanged, or no other element has the id
        std::vector<std::size_t> members;
        std::vector<Box> where;
        for (std::size_t i = id - 1; i < n; i += kFrameIds) {
            members.push_back(i);
            where.push_back(meet(footprint(scene[i], view, frame), clip));
        }
        for (bool grew = true; grew;) {
            grew = false;
            for (std::size_t a = 0; a < members.size(); ++a) {
                if (painted[members[a]] || where[a].empty())
                    continue;
                for (std::size_t b = 0; b < members.size(); ++b) {
                    if (painted[members[b]] && !meet(where[a], where[b]).empty()) {
                        painted[members[a]] = 1, grew = true;
                        break;
                    }
                }
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        if (painted[i])
            partial.elements.push_back(i);
    // Whole pixels around the clip.
    const auto x0 = static_cast<std::int32_t>(std::floor(clip.x0)), y0 = static_cast<std::int32_t>(std::floor(clip.y0));
    partial.clip = {x0, y0, static_cast<std::int32_t>(std::ceil(clip.x1)) - x0 + 1,
                    static_cast<std::int32_t>(std::ceil(clip.y1)) - y0 + 1};
    return partial;
}

void RedrawPlanner::drawn(const Scene& scene, const FrameView& frame, bool ids_kept)
{
    held_ = true;
    ids_kept_ = ids_kept;
    frame_ = frame;
    bounds_ = scene.bounds;
    elements_.resize(scene.size());
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const TElement& e = scene[i];
        elements_[i] = {element_key(e), draw_colour(e), e.cache.list};
    }
}

}  // namespace core
