/*
 * Turns requests about the view into new values of a Camera's angles and shifts, under a
 * perspective in which the eye sits at the origin looking down negative z. Fitting runs elements
 * through bounding spheres to the smallest distance that holds them all. Mouse work goes through
 * view coordinates: a pixel becomes a point at some depth, and zooming or panning shifts the
 * camera in proportion to that depth. No state is kept between calls; the camera passed in is the
 * only thing changed.
 */
#include "core/framing.h"

#include "core/picking.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace core {

// The farthest points are the rims of the two ends, so the radius is the hypotenuse of half the
// axis and the larger radius: half length 3 and radius 4 give 5. Radii count by magnitude, so a
// negative one cannot shrink the sphere.
Sphere element_sphere(const ElementModel& e)
{
    const TVec3d mid = (e.p_start + e.p_end) * 0.5;
    const double half = length(e.p_end - e.p_start) * 0.5;
    // Along the axis to either end, and out by the larger radius: a hemisphere's too.
    return {mid, std::hypot(half, std::max(std::fabs(e.r1), std::fabs(e.r2)))};
}

std::vector<Sphere> scene_spheres(const Scene& scene, bool selected_only)
{
    std::vector<Sphere> out;
    for (const TElement& e : scene)
        if (!selected_only || e.active)
            out.push_back(element_sphere(e));
    return out;
}

bool frame_spheres(Camera& cam, const Projection& proj, std::span<const Sphere> spheres)
{
    if (spheres.empty() || !proj.valid)
        return false;
    // Shifts are added after the turn, so with them zeroed the centres come out turned only, and
    // the new shifts can be read straight off them.
    Camera turned = cam;
    turned.shift_x = turned.shift_y = turned.shift_z = 0;
    const ViewMatrix m(turned);
    // The box of the spheres as the angles turn them; its middle goes to the view's axis.
    double lo_x = std::numeric_limits<double>::max(), hi_x = -lo_x, lo_y = lo_x, hi_y = hi_x;
    std::vector<TVec3d> centres;
    for (const Sphere& s : spheres) {
        const TVec3d c = m.apply(s.centre);
        centres.push_back(c);
        lo_x = std::min(lo_x, c.x - s.radius);
        hi_x = std::max(hi_x, c.x + s.radius);
        lo_y = std::min(lo_y, c.y - s.radius);
        hi_y = std::max(hi_y, c.y + s.radius);
    }
    const double cx = (lo_x + hi_x) / 2, cy = (lo_y + hi_y) / 2;
    // A sphere is inside a side plane x = d t when (d t - |x|) / sqrt(1 + t^2) >= r.
    const double tv = proj.tan_half(), th = tv * proj.aspect;
    double back = -std::numeric_limits<double>::max();  // the least -shift_z that holds every sphere
    for (std::size_t i = 0; i < spheres.size(); ++i) {
        const double r = std::max(0.0, spheres[i].radius);
        const double x = std::fabs(centres[i].x - cx), y = std::fabs(centres[i].y - cy);
        // The side-plane condition solved for depth d, once across and once up, the larger
        // winning. With t = 1, a centred sphere of radius 1 needs a depth of about 1.41, not 1,
        // because the plane slants.
        const double need = std::max((x + r * std::sqrt(1 + th * th)) / th, (y + r * std::sqrt(1 + tv * tv)) / tv);
        // A centre's depth is back - z, hence the added z. The sphere's nearest point must also
        // lie beyond the near plane, which decides for narrow spheres or a large z_near.
        back = std::max(back, centres[i].z + std::max(need, r + proj.z_near));
    }
    cam.shift_x = static_cast<float>(-cx);
    cam.shift_y = static_cast<float>(-cy);
    cam.shift_z = static_cast<float>(-back);
    return true;
}

void set_preset(Camera& cam, ViewPreset preset)
{
    struct Angles {
        float x, y;
    };
    // Indexed by the enumerator's value, so the rows must stay in the order of ViewPreset: right
    // is 2 and gives (0, -90).
    static constexpr Angles kAngles[] = {{0, 0}, {0, 180}, {0, -90}, {0, 90}, {90, 0}, {-90, 0}};
    const Angles a = kAngles[static_cast<int>(preset)];
    cam.angle_x = a.x;
    cam.angle_y = a.y;
}

void start_view(Camera& cam, float start_z)
{
    const Camera start;
    cam.angle_x = start.angle_x;
    cam.angle_y = start.angle_y;
    cam.shift_x = cam.shift_y = 0;
    cam.shift_z = start_z;
}

void zoom_toward(Camera& cam, TVec3d p, float shift_z)
{
    const double before = -p.z;
    // Must be read before cam.shift_z is overwritten. Moving shift_z from -10 to -5 takes a point
    // at depth 10 to depth 5.
    const double after = before - (static_cast<double>(shift_z) - cam.shift_z);
    cam.shift_z = shift_z;
    // The new distance stands even here; only the sideways correction is skipped, as a point at or
    // behind the eye has no place on the screen to keep.
    if (!(before > 0) || !(after > 0))
        return;
    // The point keeps its x / depth and y / depth: it moves sideways with the depth it has.
    const double k = after / before - 1;
    // With depth 10 going to 5, k is -0.5: a point at x = 2 moves to 1, and 2 / 10 equals 1 / 5.
    cam.shift_x = static_cast<float>(cam.shift_x + p.x * k);
    cam.shift_y = static_cast<float>(cam.shift_y + p.y * k);
}

TVec3d view_point_at(const Projection& proj, std::int32_t vp_h, double dx, double dy, double depth)
{
    // One pixel at that depth spans 2 d tan(half angle) / view height.
    const double per_pixel = vp_h > 0 ? 2 * depth * proj.tan_half() / vp_h : 0;
    return {dx * per_pixel, dy * per_pixel, -depth};
}

TVec3d point_under_mouse(const Scene& scene, const FrameView& frame, std::int32_t X, std::int32_t Y)
{
    const ViewMatrix m(frame.cam);
    const PickResult pick = find_point(scene, frame.cam, frame.vp, X, Y, Sight(scene, frame));
    if (pick.hit())
        return m.apply(pick.best->pos);
    const Bounds& b = scene.bounds;
    double depth = -m.apply({(b.max_x + b.min_x) / 2, (b.max_y + b.min_y) / 2, (b.max_z + b.min_z) / 2}).z;
    // The scene's middle can lie behind the eye after zooming in; the floor of 1 keeps the ray's
    // point in front even when the distance is zero or positive.
    if (!(depth > 0))
        depth = std::max(1.0, -static_cast<double>(frame.cam.shift_z));
    // From the pixel's centre to the view's, rows counted from the surface's top.
    const double top = frame.surface_h - frame.vp.vp_y - frame.vp.vp_h;
    const double dx = X + 0.5 - (frame.vp.vp_x + frame.vp.vp_w / 2.0);
    // Rows grow downward while view y grows upward, hence the reversed subtraction; vp_y is
    // counted from the surface's bottom. With surface height 600, vp_y 0 and vp_h 500, top is 100,
    // and row 349 gives 0.5.
    const double dy = top + frame.vp.vp_h / 2.0 - (Y + 0.5);
    return view_point_at(frame.proj, frame.vp.vp_h, dx, dy, depth);
}

bool camera_command(std::string_view id, Camera& cam, const Projection& proj, const Scene& scene, float start_z)
{
    if (id == "fit_all" || id == "fit_selection")
        return frame_spheres(cam, proj, scene_spheres(scene, id == "fit_selection"));
    if (id == "view_start") {
        start_view(cam, start_z);
        return true;
    }
    struct Preset {
        std::string_view id;
        ViewPreset preset;
    };
    static constexpr Preset kPresets[] = {{"view_front", ViewPreset::front}, {"view_back", ViewPreset::back},
                                          {"view_right", ViewPreset::right}, {"view_left", ViewPreset::left},
                                          {"view_top", ViewPreset::top},     {"view_bottom", ViewPreset::bottom}};
    for (const Preset& p : kPresets)
        if (p.id == id) {
            set_preset(cam, p.preset);
            return true;
        }
    return false;
}

void pan_with_mouse(Camera& cam, const Projection& proj, double depth, std::int32_t vp_h, double dx, double dy)
{
    // Written as a negation so that a NaN depth is turned away too, before it can reach the
    // shifts.
    if (!(depth > 0))
        return;
    const TVec3d moved = view_point_at(proj, vp_h, dx, dy, depth);
    cam.shift_x = static_cast<float>(cam.shift_x + moved.x);
    cam.shift_y = static_cast<float>(cam.shift_y + moved.y);
}

}  // namespace core
