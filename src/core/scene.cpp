/*
 * Builds, measures and recentres a scene, and answers which element is selected and what colour
 * one is drawn in. create_list appends its table of elements and hands the scene to centre_scene,
 * which stores the measured bounds, shifts the start and end points by half the extents and
 * returns the distance start_distance derives from those bounds. The stored bounds describe the
 * scene before the shift, and centring a scene again moves it again.
 */
#include "core/scene.h"

#include <algorithm>

namespace core {

Colour selection_colour()
{
    return {Real48::from(0.8L), Real48::from(0.0L), Real48::from(0.0L)};
}

Colour draw_colour(const TElement& e)
{
    return e.active ? selection_colour() : e.colour();
}

std::int32_t Scene::selected() const
{
    // The decrement sits inside the test, so the unsigned index is never used after wrapping and
    // an empty scene falls through to -1.
    for (std::size_t i = size(); i-- > 0;)
        if ((*this)[i].active)
            return static_cast<std::int32_t>(i);
    return -1;
}

void Scene::select_only(std::int32_t index)
{
    for (auto& e : *this) e.active = false;
    if (index >= 0 && static_cast<std::size_t>(index) < size())
        (*this)[static_cast<std::size_t>(index)].active = true;
}

Bounds measure_bounds(const Scene& scene)
{
    Bounds b;
    // The first start point replaces the zeros in b; folding into them would pull the origin into
    // the bounds. An empty scene keeps the zeros. Radii play no part.
    bool first = true;
    auto fold = [&b](const TVec3d& p) {
        b.max_x = std::max(b.max_x, p.x), b.min_x = std::min(b.min_x, p.x);
        b.max_y = std::max(b.max_y, p.y), b.min_y = std::min(b.min_y, p.y);
        b.max_z = std::max(b.max_z, p.z), b.min_z = std::min(b.min_z, p.z);
    };
    for (const auto& e : scene) {
        if (first) {
            b = {e.p_start.x, e.p_start.x, e.p_start.y, e.p_start.y, e.p_start.z, e.p_start.z};
            first = false;
        } else {
            fold(e.p_start);
        }
    }
    for (const auto& e : scene) fold(e.p_end);
    return b;
}

float create_list(Scene& scene)
{
    struct Row {
        ElementKind kind;
        TVec3d start, end;
        double r1, r2;
        long double red, green, blue;
    };
    static const Row rows[] = {
        {kind_hemisphere, {0, 0, 0}, {0, 0, -10}, 20, 0, 0.2L, 0.1L, 0.4L},
        {kind_cone, {0, 0, 0}, {0, 0, 15}, 20, 20, 0.1L, 0.4L, 0.2L},
        {kind_cone, {0, 0, 7}, {0, 27, 7}, 5, 5, 0.4L, 0.4L, 0.4L},
        {kind_cone, {0, 27, 7}, {0, 30, 7}, 7, 7, 0.2L, 0.2L, 0.2L},
        {kind_cone, {0, 0, 7}, {27, 0, 7}, 5, 5, 0.7L, 0.4L, 0.4L},
        {kind_cone, {27, 0, 7}, {30, 0, 7}, 7, 7, 0.2L, 0.5L, 0.2L},
        {kind_cone, {0, 0, 15}, {0, 0, 25}, 20, 10, 0.3L, 0.4L, 0.1L},
        {kind_cone, {0, 0, 25}, {0, 0, 45}, 10, 10, 0.1L, 0.2L, 0.5L},
        {kind_cone, {0, 0, 45}, {0, 0, 55}, 10, 15, 0.7L, 0.4L, 0.2L},
        {kind_cone, {0, 0, 55}, {0, 0, 75}, 15, 15, 0.2L, 0.4L, 0.4L},
        {kind_cone, {0, 0, 65}, {0, -20, 65}, 4, 4, 0.2L, 0.2L, 0.4L},
        {kind_cone, {0, -20, 65}, {0, -23, 65}, 6, 6, 0.4L, 0.2L, 0.1L},
        {kind_hemisphere, {0, 0, 75}, {0, 0, 82}, 15, 0, 0.4L, 0.2L, 0.4L},
    };
    for (const Row& row : rows)
        scene.add(std::make_unique<TElement>(ElementModel{{row.start, row.end, row.r1, row.r2, row.kind, true, true},
                                                          Real48::from(row.red),
                                                          Real48::from(row.green),
                                                          Real48::from(row.blue)}));

    // The rows span x 0 to 30, y -23 to 30 and z -10 to 82, so for a scene that was empty the half
    // extents are 15, 26.5 and 46, and the distance is -7.42728 * 46, about -341.65.
    return centre_scene(scene);
}

namespace {

// Half the extent, in extended precision; not the midpoint: an axis is centred only where its
// minimum was 0.
long double half_extent(double max, double min)
{
    return (static_cast<long double>(max) - min) * 0.5L;
}

}  // namespace

float centre_scene(Scene& scene)
{
    scene.bounds = measure_bounds(scene);
    const Bounds& b = scene.bounds;
    const long double hx = half_extent(b.max_x, b.min_x);
    const long double hy = half_extent(b.max_y, b.min_y);
    const long double hz = half_extent(b.max_z, b.min_z);
    // With y from -23 to 30, hy is 26.5 and the shifted range is -49.5 to 3.5, not one centred on
    // 0.
    for (auto& e : scene) {
        for (TVec3d* p : {&e.p_start, &e.p_end}) {
            p->x = static_cast<double>(p->x - hx);
            p->y = static_cast<double>(p->y - hy);
            p->z = static_cast<double>(p->z - hz);
        }
    }
    return start_distance(b);
}

float start_distance(const Bounds& b)
{
    const long double hy = half_extent(b.max_y, b.min_y);
    const long double hz = half_extent(b.max_z, b.min_z);
    // The design's factor, to its last digit: the start distance, and the first picture, depend on it.
    const long double k = 7.42728L;
    // The larger of the y and z half extents decides; the x extent has no influence.
    return static_cast<float>(-k * (hz >= hy ? hz : hy));
}

}  // namespace core
