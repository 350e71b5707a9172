#include "redraw.h"

#include "compile.h"

namespace core {

namespace {

bool same(const Viewport& a, const Viewport& b)
{
    return a.vp_x == b.vp_x && a.vp_y == b.vp_y && a.vp_w == b.vp_w && a.vp_h == b.vp_h;
}

bool same(const Projection& a, const Projection& b)
{
    return a.valid == b.valid && a.fovy == b.fovy && a.aspect == b.aspect && a.z_near == b.z_near && a.z_far == b.z_far;
}

// Exact equality: a camera that is not finite never equals itself, and its frames are all full.
bool same(const Camera& a, const Camera& b)
{
    return a.angle_x == b.angle_x && a.angle_y == b.angle_y && a.shift_x == b.shift_x && a.shift_y == b.shift_y &&
           a.shift_z == b.shift_z;
}

bool same(const FrameSetting& a, const FrameSetting& b)
{
    return same(a.vp, b.vp) && same(a.proj, b.proj) && same(a.cam, b.cam) && a.pixel_ratio == b.pixel_ratio &&
           a.device_w == b.device_w && a.device_h == b.device_h && a.ids_kept == b.ids_kept;
}

bool same(const Bounds& a, const Bounds& b)
{
    return a.max_x == b.max_x && a.min_x == b.min_x && a.max_y == b.max_y && a.min_y == b.min_y && a.max_z == b.max_z &&
           a.min_z == b.min_z;
}

}  // namespace

RedrawPlan RedrawPlanner::plan(const Scene& scene, const FrameSetting& setting) const
{
    RedrawPlan full;
    if (!held_ || !setting.ids_kept || setting.vp.empty() || !setting.proj.valid || !same(setting, setting_) ||
        !same(scene.bounds, bounds_) || scene.size() != elements_.size())
        return full;

    std::vector<bool> id_changed(kFrameIds + 1, false);
    bool any = false;
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const TElement& e = *scene.elements[i];
        const Drawn& before = elements_[i];
        if (e.list == 0 || e.list != before.list || !(element_key(e) == before.geometry))
            return full;
        if (!(draw_colour(e) == before.colour))
            id_changed[frame_id(i)] = any = true;
    }

    RedrawPlan partial;
    partial.full = false;
    if (any) {
        for (std::size_t i = 0; i < scene.size(); ++i)
            if (id_changed[frame_id(i)])
                partial.elements.push_back(i);
    }
    return partial;
}

void RedrawPlanner::drawn(const Scene& scene, const FrameSetting& setting)
{
    held_ = true;
    setting_ = setting;
    bounds_ = scene.bounds;
    elements_.resize(scene.size());
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const TElement& e = *scene.elements[i];
        elements_[i] = {element_key(e), draw_colour(e), e.list};
    }
}

}  // namespace core
