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
//
// Told that only colours changed since the frame drawn (a selection, a new colour: the window
// knows), the next plan takes the geometry and the lists for the ones drawn and compares the
// colours alone; any compilation in between takes the hint back.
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
        if (!colours_only_ &&
            (e.cache.list == 0 || e.cache.list != before.list || !(element_key(e) == before.geometry)))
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

void RedrawPlanner::drawn(const Scene& scene, const FrameView& frame, bool ids_kept, const std::vector<char>& hidden)
{
    held_ = true;
    ids_kept_ = ids_kept;
    frame_ = frame;
    bounds_ = scene.bounds;
    // With only colours changed, the geometry and the lists are the ones noted at the frame before;
    // the footprints follow the view and what is hidden follows this frame.
    const bool geometry_kept = colours_only_ && elements_.size() == scene.size();
    elements_.resize(scene.size());
    const ViewMatrix view(frame.cam);
    const bool known = hidden.size() == scene.size();
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const TElement& e = scene[i];
        Drawn& d = elements_[i];
        if (!geometry_kept) {
            d.geometry = element_key(e);
            d.list = e.cache.list;
        }
        d.colour = draw_colour(e);
        d.hidden = known && hidden[i] != 0;
        const Box b = footprint(e, view, frame);
        d.box[0] = b.x0, d.box[1] = b.y0, d.box[2] = b.x1, d.box[3] = b.y1;
    }
    colours_only_ = false;
}

// The frame after an edit that took one element out of the scene or put one in, drawn over the
// frame kept. Outside the taken or put element's footprint no pixel can change colour or depth: the
// element left no fragment there, and each pixel's winner, the first fragment at the nearest depth,
// is the same. Only the ids of the elements after it change, by one (frame_id of their new index),
// and they change at the pixels these elements win. Such a pixel lies in its winner's footprint and
// holds its winner's old id; other pixels of that id in that footprint are won either by an element
// after the edit, whose id moves the same way, or by one before it, whose footprint meets it. So the
// elements before the edit whose footprint meets that of a later element of their id are drawn first
// at their kept depth, where their id is kept, marking the pixels they reach: a later element at a
// pixel an earlier one of the same id reaches at its kept depth cannot be its winner, since the earlier
// came first. Then each later element's footprint changes the unmarked pixels of its old id to its new
// one, marking them so that no other change takes them again. What the occlusion proves hidden wins no
// pixel and is left out. Last, the element's footprint and those of recoloured elements are drawn
// afresh, each box cleared and drawn with every element that may show in it: a full frame's pixels
// within a box are those of the elements whose fragments reach it.
EditPlan RedrawPlanner::plan_edit(const Scene& scene, const FrameView& frame, const std::vector<char>& hidden) const
{
    EditPlan none;
    const std::size_t n = scene.size(), before = elements_.size();
    if (!held_ || !ids_kept_ || frame.vp.empty() || !frame.proj.valid || !(frame == frame_) ||
        !(scene.bounds == bounds_) || frame.pixel_ratio != std::floor(frame.pixel_ratio) ||
        (n + 1 != before && n != before + 1) || (!hidden.empty() && hidden.size() != n) ||
        !(std::fabs(frame.cam.angle_x) <= kTrustedAngle && std::fabs(frame.cam.angle_y) <= kTrustedAngle))
        return none;
    const bool removed = n + 1 == before;
    auto same = [&](std::size_t i, std::size_t o) {
        const TElement& e = scene[i];
        return e.cache.list != 0 && e.cache.list == elements_[o].list && element_key(e) == elements_[o].geometry;
    };
    // k: the index the element was taken from, or put at.
    std::size_t k = 0;
    while (k < std::min(n, before) && same(k, k)) ++k;
    // The new index of each element kept, by its old one.
    auto moved = [&](std::size_t o) { return o < k ? o : removed ? o - 1 : o + 1; };
    for (std::size_t o = k + (removed ? 1 : 0); o < before; ++o)
        if (!same(moved(o), o))
            return none;
    if (!removed && scene[k].cache.list == 0)
        return none;

    const ViewMatrix view(frame.cam);
    const Viewport device = device_viewport(frame.vp, frame.pixel_ratio);
    auto pixels = [&](const Box& b) {
        const auto x0 = std::max(static_cast<std::int32_t>(std::floor(b.x0)), device.vp_x);
        const auto y0 = std::max(static_cast<std::int32_t>(std::floor(b.y0)), device.vp_y);
        const auto x1 = std::min(static_cast<std::int32_t>(std::ceil(b.x1)), device.vp_x + device.vp_w - 1);
        const auto y1 = std::min(static_cast<std::int32_t>(std::ceil(b.y1)), device.vp_y + device.vp_h - 1);
        return Viewport{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    };
    // The pixels a clip takes in, each [x, x + 1]: what may reach them is what meets this.
    auto taken = [](const Viewport& c) {
        return Box{static_cast<double>(c.vp_x), static_cast<double>(c.vp_y), static_cast<double>(c.vp_x + c.vp_w),
                   static_cast<double>(c.vp_y + c.vp_h)};
    };
    auto box_of = [](const Drawn& d) { return Box{d.box[0], d.box[1], d.box[2], d.box[3]}; };

    // The boxes drawn afresh: the element's, and those of the elements recoloured.
    std::vector<Box> boxes{removed ? box_of(elements_[k]) : footprint(scene[k], view, frame)};
    for (std::size_t o = 0; o < before; ++o)
        if (!(removed && o == k) && !(draw_colour(scene[moved(o)]) == elements_[o].colour))
            boxes.push_back(box_of(elements_[o]));

    EditPlan plan;
    plan.partial = true;
    // The later elements' changes, by old id; the earlier elements whose footprint meets one of them.
    std::vector<std::vector<Box>> later(kFrameIds + 1);
    for (std::size_t o = k + (removed ? 1 : 0); o < before; ++o) {
        const Drawn& d = elements_[o];
        if (d.hidden || box_of(d).empty())
            continue;
        const Viewport clip = pixels(box_of(d));
        if (clip.empty())
            continue;
        later[frame_id(o)].push_back(taken(clip));
        plan.renumber.push_back({frame_id(o), frame_id(moved(o)), clip});
    }
    for (std::size_t o = 0; o < k; ++o) {
        const Drawn& d = elements_[o];
        if (d.hidden || box_of(d).empty())
            continue;
        for (const Box& l : later[frame_id(o)]) {
            if (!meet(box_of(d), l).empty()) {
                plan.keep.push_back(o);
                break;
            }
        }
    }
    std::vector<Box> now(n);
    for (std::size_t i = 0; i < n; ++i) now[i] = footprint(scene[i], view, frame);
    for (const Box& b : boxes) {
        const Viewport clip = pixels(b);
        if (b.empty() || clip.empty())
            continue;
        EditPlan::Region region{clip, {}};
        for (std::size_t i = 0; i < n; ++i)
            if ((hidden.empty() || hidden[i] == 0) && !meet(now[i], taken(clip)).empty())
                region.elements.push_back(i);
        plan.regions.push_back(std::move(region));
    }
    return plan;
}

}  // namespace core
