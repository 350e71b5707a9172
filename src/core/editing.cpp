#include "core/editing.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace core {

std::unique_ptr<TElement> make_attached(const TSurfacePoint& at, const AddRequest& add)
{
    // Not at.base + h * at.normal: each component is h x normal + start in extended precision,
    // rounded to double once.
    const long double h = add.h;
    const TVec3d end{static_cast<double>(h * at.normal.x + at.base.x), static_cast<double>(h * at.normal.y + at.base.y),
                     static_cast<double>(h * at.normal.z + at.base.z)};
    return std::make_unique<TElement>(ElementModel{{at.base, end, double(add.r1), double(add.r2), add.kind, true, true},
                                                   Real48::from(add.red * 0.01L),
                                                   Real48::from(add.green * 0.01L),
                                                   Real48::from(add.blue * 0.01L)});
}

namespace {

std::int32_t whole(double v)
{
    return static_cast<std::int32_t>(std::clamp(std::round(v), -2147483648.0, 2147483647.0));
}

}  // namespace

Refusal request_refusal(const AddRequest& add)
{
    if (add.h == 0)
        return Refusal::height_zero;
    if (add.kind == kind_hemisphere && add.r1 == 0)
        return Refusal::hemisphere_radius_zero;
    return Refusal::none;
}

AddRequest request_of(const ElementModel& e)
{
    auto slider = [](const Real48& c) {
        return static_cast<std::int32_t>(std::lround(std::clamp(c.value(), 0.0, 1.0) * 100));
    };
    return {e.kind,        whole(e.r1),     whole(e.r2),   whole(length(e.p_end - e.p_start)),
            slider(e.red), slider(e.green), slider(e.blue)};
}

ElementModel changed_element(const ElementModel& e, const AddRequest& add)
{
    const double len = length(e.p_end - e.p_start);
    ElementModel out = e;
    // The height the dialog showed, left as it was: the end stays exactly where it is.
    if (add.h != whole(len) || len == 0) {
        const TVec3d axis = len > 0 ? (e.p_end - e.p_start) * (1 / len) : TVec3d{0, 0, 1};
        const long double h = add.h;
        // As an attach computes its end: h x axis + start in extended precision, rounded once.
        out.p_end = {static_cast<double>(h * axis.x + e.p_start.x), static_cast<double>(h * axis.y + e.p_start.y),
                     static_cast<double>(h * axis.z + e.p_start.z)};
    }
    out.kind = add.kind;
    out.r1 = add.r1;
    out.r2 = add.r2;
    out.red = Real48::from(add.red * 0.01L);
    out.green = Real48::from(add.green * 0.01L);
    out.blue = Real48::from(add.blue * 0.01L);
    return out;
}

NoSurface lacks_surface(const ElementModel& e)
{
    if (e.p_start == e.p_end)
        return NoSurface::zero_height;
    if (e.kind == kind_hemisphere && e.r1 == 0)
        return NoSurface::flat_hemisphere;
    return NoSurface::none;
}

namespace {

// Why the request is refused, in the order Refusal gives: the request's own faults come first.
Refusal refusal_of(const AddRequest& add, PSurfacePoint at)
{
    if (const Refusal own = request_refusal(add); own != Refusal::none)
        return own;
    return at ? Refusal::no_direction : Refusal::no_point;
}

}  // namespace

ClickResult set_active(Scene& scene, const Camera& cam, const Viewport& vp, std::int32_t X, std::int32_t Y,
                       const AddRequest* pending, const Sight& sight)
{
    const PickResult r = find_point(scene, cam, vp, X, Y, sight);
    scene.select_only(-1);
    if (!r.hit())
        return {PickOutcome::Missed};
    if (!pending) {
        scene.select_only(static_cast<std::int32_t>(r.element));
        return {PickOutcome::Selected};
    }
    // The new element copies the point before the next compilation releases it. One with no
    // direction (height 0, or a point with no normal) or a hemisphere of no radius would have no
    // surface: invisible, and beyond reach of any later click. An element under the mouse may
    // offer no point to stand on.
    if (!r.best)
        return {PickOutcome::Refused, refusal_of(*pending, r.best)};
    auto e = make_attached(*r.best, *pending);
    if (lacks_surface(*e) != NoSurface::none)
        return {PickOutcome::Refused, refusal_of(*pending, r.best)};
    scene.add(std::move(e));
    return {PickOutcome::Attached};
}

int select_next(Scene& scene, int step)
{
    const int n = static_cast<int>(scene.size());
    if (n == 0)
        return -1;
    // From the last selected, the one delete would take.
    const int from = scene.selected();
    const int to = from < 0 ? (step > 0 ? 0 : n - 1) : ((from + (step > 0 ? 1 : -1)) % n + n) % n;
    scene.select_only(to);
    return to;
}

bool delete_active(Scene& scene)
{
    const std::int32_t selected = scene.selected();
    if (selected < 0)
        return false;
    remove_element(scene, static_cast<std::size_t>(selected));
    return true;
}

void remove_element(Scene& scene, std::size_t index)
{
    scene.elements.erase(scene.elements.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace core
