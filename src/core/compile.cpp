/*
 * Turns elements into drawing calls and keeps them in display lists. emit_element is the core: it
 * places one element along its axis and tessellates it, into the context or into a recording.
 * compile_element stores the result in the element's own list when its geometry changed, and the
 * scene list calls those lists by number, so they have to be compiled before it is built. The
 * element's cache carries the list number, its key and the bound between these steps.
 */
#include "core/compile.h"

#include "core/tessellation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace core {

static_assert(kFullGrid.rows == kGrid && kFullGrid.dome_rows == kGrid && kFullGrid.sectors == kGrid &&
              kFullGrid.rings == kGrid);

AxisRotation axis_rotation(TVec3d v)
{
    const double x = v.x, y = v.y, z = v.z;
    AxisRotation r;
    // The axis is (-y, x, 0) divided by |y|, or by |x| when y is 0: (3, 4, 0) gives (-1, 0.75, 0).
    // A v along z takes -x, which serves for the turns of 0 and 180.
    if (x == 0)
        r.axis = y < 0 ? TVec3d{1, 0, 0} : TVec3d{-1, 0, 0};
    else if (y == 0)
        r.axis = x < 0 ? TVec3d{0, -1, 0} : TVec3d{0, 1, 0};
    else if (y > 0)
        r.axis = {-1, x / y, 0};
    else
        r.axis = {1, -x / y, 0};

    r.length = std::sqrt(x * x + y * y + z * z);
    const double c = z / r.length;
    constexpr long double inv_pi = 1.0L / std::numbers::pi_v<long double>;
    if (c != 0) {
        const long double lc = c;
        // Without its sign the arctangent is the acute angle, and a negative c is put right below:
        // c = -0.5 gives 60 here and 120 in the end. The inner fabs guards the root when rounding
        // puts c just past 1.
        r.angle = static_cast<double>(std::fabs(std::atan(std::sqrt(std::fabs(1.0L - lc * lc)) / lc) * inv_pi * 180));
    } else {
        r.angle = 90;
    }
    if (c < 0)
        r.angle = 180 - r.angle;
    return r;
}

void draw_segment(DrawSink& gl, double length)
{
    gl.begin(Primitive::Lines);
    gl.vertex(0, 0, 0);
    gl.vertex(0, 0, length);
    gl.end();
}

void emit_colour(DrawSink& gl, const Colour& c)
{
    gl.color(static_cast<float>(c.red.value()), static_cast<float>(c.green.value()),
             static_cast<float>(c.blue.value()));
}

void draw_axes(DrawSink& gl, const Bounds& b)
{
    const double hx = b.hx(), hy = b.hy(), hz = b.hz();
    const double d3 = 3 * (hz >= hy ? hz : hy);
    const TVec3d o{-hx, -hy, -hz};
    struct Axis {
        float r, g, b;
        TVec3d dir;
    };
    static const Axis axes[] = {{1, 0, 0, {1, 0, 0}}, {0, 1, 0, {0, 1, 0}}, {1, 1, 0, {0, 0, 1}}};
    auto halves = [&](double sign) {
        gl.begin(Primitive::Lines);
        for (const Axis& a : axes) {
            gl.color(a.r, a.g, a.b);
            gl.vertex(o.x, o.y, o.z);
            gl.vertex(o.x + sign * d3 * a.dir.x, o.y + sign * d3 * a.dir.y, o.z + sign * d3 * a.dir.z);
        }
        gl.end();
    };
    // Line state cannot change between begin and end, hence one batch for each set of halves.
    // Stippling is off again before the solid halves and so stays off for the elements that follow
    // in the scene list.
    gl.line_stipple(3, 0x0003);
    gl.enable_line_stipple(true);
    halves(-1);
    gl.enable_line_stipple(false);
    halves(+1);
}

namespace {

// Sphere around the points: centre of their box, radius to the farthest with a little to spare.
Sphere points_bound(const std::vector<TSurfacePoint>& points)
{
    return bounding_sphere([&points](const auto& f) {
        for (const TSurfacePoint& p : points) f(p.pos);
    });
}

void set_bound(TElement& e, const Sphere& s)
{
    e.cache.bound_centre = s.centre;
    e.cache.bound_radius = s.radius;
}

// The points only bound the element here; picks make them again from its geometry when they
// need them. One buffer a thread serves every compilation, so none allocates for them.
std::vector<TSurfacePoint>& bounding_points()
{
    static thread_local std::vector<TSurfacePoint> points;
    return points;
}

// Compiles e's own list, drawn by draw(), unless it holds one of its present geometry.
template <class Draw>
bool compile_with(DrawSink& gl, TElement& e, const Draw& draw)
{
    const ElementKey key = element_key(e);
    // The list number is tested too because release_lists clears it and leaves the key. A list
    // that exists is refilled under its old number, so calls to it in the scene list still hold.
    if (e.cache.list != 0 && key == e.cache.compiled_key)
        return false;
    if (e.cache.list == 0)
        e.cache.list = gl.gen_list();
    gl.new_list(e.cache.list);
    draw();
    gl.end_list();
    e.cache.compiled_key = key;
    return true;
}

// The surface points emit_element records: one a facet, the inner polygon's and each cap's
// centre, and one a facet of a cap past its innermost ring.
std::size_t point_count(const TElement& e, const Grid& g)
{
    const auto facets = [&g](std::int32_t rows) { return static_cast<std::size_t>(rows) * g.sectors; };
    const auto cap = [&](std::int32_t rings) { return 1 + facets(rings - 1); };
    switch (e.kind) {
        // A cap has 1 + (rings - 1) * sectors points, 307 in the full grid, so a cone closed at
        // both ends has 324 + 2 * 307 = 938.
        case kind_cone: return facets(g.rows) + (e.cap_base ? cap(g.rings) : 0) + (e.cap_top ? cap(g.rings) : 0);
        case kind_hemisphere:
            if (e.r1 == 0)
                return 0;
            return 1 + facets(g.dome_rows) + (e.cap_base ? cap(g.dome_rows != g.rings ? g.rings : g.dome_rows) : 0);
        default: return 0;
    }
}

}  // namespace

void emit_element(DrawSink& gl, const TElement& e, std::vector<TSurfacePoint>& points, const Grid& grid)
{
    points.clear();
    const TVec3d v{e.p_end.x - e.p_start.x, e.p_end.y - e.p_start.y, e.p_end.z - e.p_start.z};
    const AxisRotation rot = axis_rotation(v);
    // Written as a negation so that a NaN length fails too. Leaving before push_matrix keeps the
    // matrix stack balanced, and the points are already emptied.
    if (!(rot.length > 0) || !std::isfinite(rot.length) || !std::isfinite(rot.angle))
        return;
    // Grown a push at a time, the points would take up to twice their room.
    points.reserve(point_count(e, grid));

    gl.push_matrix();
    // The later call acts first on the vertices: the turn is made about the local origin, and the
    // result is then moved to p_start.
    gl.translate(static_cast<float>(e.p_start.x), static_cast<float>(e.p_start.y), static_cast<float>(e.p_start.z));
    gl.rotate(static_cast<float>(rot.angle), static_cast<float>(rot.axis.x), static_cast<float>(rot.axis.y),
              static_cast<float>(rot.axis.z));
    switch (e.kind) {
        case kind_cone:
            draw_cone(gl, points, grid.rows, grid.sectors, e.cap_base, e.r1, e.r2, rot.length, e.cap_top,
                      make_placement(e.p_start, rot.axis, rot.angle), grid.rings, grid.clockwise_top);
            break;
        case kind_hemisphere: {
            // The base cap has the grid's rings; where the dome has other rows it is drawn after the
            // dome, at the same matrix the dome leaves for it.
            const Placement pl = make_placement(e.p_start, rot.axis, rot.angle);
            // In the full grid rows and rings are equal and the dome draws its own cap; in
            // kLightGrid they are 9 and 1, so draw_cap follows.
            const bool own_cap = grid.dome_rows != grid.rings;
            draw_hemisphere(gl, points, grid.dome_rows, grid.sectors, e.cap_base && !own_cap, e.r1, rot.length, pl);
            if (e.cap_base && own_cap && e.r1 != 0)
                draw_cap(gl, points, grid.rings, grid.sectors, e.r1, pl, 0);
            break;
        }
        case kind_segment: draw_segment(gl, rot.length); break;
        default: break;
    }
    gl.pop_matrix();
}

bool closed_solid(const TElement& e)
{
    if (e.kind == kind_hemisphere)
        return e.r1 > 0 && e.cap_base;
    // Each end needs radius 0 or its cap, and the radii may not both be 0. With r1 = 5, a base cap
    // and r2 = 0 the cone is closed; r2 = 2 would need the top cap.
    return e.kind == kind_cone && e.r1 >= 0 && e.r2 >= 0 && (e.r1 > 0 || e.r2 > 0) && (e.r1 == 0 || e.cap_base) &&
           (e.r2 == 0 || e.cap_top);
}

std::size_t vertex_count(const TElement& e, const Grid& g)
{
    const auto quads = [](std::int32_t a, std::int32_t b) { return 4 * static_cast<std::size_t>(a) * b; };
    const std::size_t cap = quads(g.rings, g.sectors);
    switch (e.kind) {
        case kind_cone: return quads(g.rows, g.sectors) + (e.cap_base ? cap : 0) + (e.cap_top ? cap : 0);
        case kind_hemisphere:
            return e.r1 == 0 ? 0 : g.sectors + 1 + quads(g.dome_rows, g.sectors) + (e.cap_base ? cap : 0);
        case kind_segment: return 2;
        default: return 0;
    }
}

void draw_element(DrawSink& gl, TElement& e)
{
    std::vector<TSurfacePoint>& points = bounding_points();
    emit_element(gl, e, points);
    set_bound(e, points_bound(points));
}

void record_element(RecordedElement& r, const TElement& e)
{
    std::vector<TSurfacePoint>& points = bounding_points();
    r.stream.clear();
    // Writes only to r and this thread's buffer, which lets ElementsAhead call it from its own
    // thread.
    emit_element(r.stream, e, points);
    r.bound = points_bound(points);
}

ElementKey element_key(const TElement& e)
{
    return e;
}

void element_state(DrawSink& gl, std::size_t index, const TElement& e)
{
    gl.element_id(frame_id(index));
    emit_colour(gl, draw_colour(e));
}

bool compile_element(DrawSink& gl, TElement& e)
{
    return compile_with(gl, e, [&] { draw_element(gl, e); });
}

bool compile_element(DrawSink& gl, TElement& e, const RecordedElement& r)
{
    return compile_with(gl, e, [&] {
        r.stream.play(gl);
        set_bound(e, r.bound);
    });
}

void build_scene(DrawSink& gl, Scene& scene)
{
    // A display list cannot be defined inside another, so the element lists are finished before
    // list 1 is opened.
    for (auto& e : scene) compile_element(gl, e);
    build_scene_list(gl, scene);
}

void build_scene_list(DrawSink& gl, const Scene& scene)
{
    gl.new_list(kSceneList);
    draw_axes(gl, scene.bounds);
    for (std::size_t i = 0; i < scene.size(); ++i) {
        element_state(gl, i, scene[i]);
        gl.call_list(scene[i].cache.list);
    }
    gl.end_list();
}

void release_lists(DrawSink& gl, Scene& scene)
{
    for (auto& e : scene) {
        if (e.cache.list != 0)
            gl.delete_list(e.cache.list);
        // 0 means no list, so the next compile_element makes a new one although the key may still
        // match.
        e.cache.list = 0;
    }
}

}  // namespace core
