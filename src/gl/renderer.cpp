#include "gl/renderer.h"

#include "core/compile.h"
#include "gl/gl_sink.h"
#include "gl/gl_view.h"

#include <unordered_set>

namespace gl {

namespace {

// Whether a frame in view now follows one in view before with nothing but the camera changed.
bool only_camera_moved(const core::FrameView& before, const core::FrameView& now)
{
    core::FrameView same = now;
    same.cam = before.cam;
    return same == before && !(now.cam == before.cam) && now.cam == now.cam;
}

}  // namespace

void Renderer::initialize(core::Scene& scene, double pixel_ratio)
{
    forget();
    init_lighting();
    reserve_scene_list();
    compile(scene, pixel_ratio);
}

void Renderer::compile(core::Scene& scene, double pixel_ratio)
{
    GlSink sink(pixel_ratio);
    core::build_scene(sink, scene);
    compiled_ratio_ = pixel_ratio;

    // A lighter form is kept only while its element is in the scene with the same geometry.
    std::unordered_set<const core::TElement*> present;
    for (const auto& e : scene) present.insert(&e);
    for (auto it = light_.begin(); it != light_.end();) {
        if (present.count(it->first) && core::element_key(*it->first) == it->second.key) {
            ++it;
            continue;
        }
        sink.delete_list(it->second.list);
        it = light_.erase(it);
    }
}

const core::RedrawPlan& Renderer::paint(core::Scene& scene, const core::FrameView& frame)
{
    if (shown_ && only_camera_moved(shown_view_, frame))
        return paint_moving(scene, frame);
    return paint_still(scene, frame);
}

const core::RedrawPlan& Renderer::paint_moving(core::Scene& scene, const core::FrameView& frame,
                                               const core::MotionBudget& budget)
{
    // The moving frame draws the axes itself, at the frame's pixel ratio, and calls no list 1.
    if (draw_moving(scene, frame, budget)) {
        shown_ = true;
        shown_view_ = frame;
        return last_frame_;
    }
    return paint_still(scene, frame);
}

const core::RedrawPlan& Renderer::paint_still(core::Scene& scene, const core::FrameView& frame)
{
    // Moved to a screen of another pixel ratio: the axes' stipple is compiled into list 1.
    if (frame.pixel_ratio != compiled_ratio_)
        compile(scene, frame.pixel_ratio);
    shown_ = true;
    shown_view_ = frame;
    // When only colours changed since the last frame, only the recoloured elements are painted
    // again over it; anything else draws afresh.
    last_frame_ = planner_.plan(scene, frame);
    if (last_frame_.full)
        paint_full(frame);
    else
        redraw_elements(frame, scene, last_frame_);
    planner_.drawn(scene, frame, keeps_ids());
    exact_ = true;
    return last_frame_;
}

bool Renderer::draw_moving(core::Scene& scene, const core::FrameView& frame, const core::MotionBudget& budget)
{
    motion_ = core::plan_motion(scene, frame, budget);
    if (!motion_.lighter)
        return false;
    std::vector<unsigned> lists(scene.size(), 0);
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const core::TElement& e = scene[i];
        switch (motion_.detail[i]) {
            case core::Detail::hidden: break;
            case core::Detail::light: lists[i] = light_list(e); break;
            case core::Detail::full: lists[i] = e.cache.list; break;
        }
    }
    draw_elements(frame, scene, lists);
    last_frame_ = {};
    // Leaving out what cannot show keeps the frame exact, ids and depths too; a lighter form does not.
    exact_ = motion_.light == 0;
    if (exact_)
        planner_.drawn(scene, frame, keeps_ids());
    else
        planner_.forget();
    return true;
}

unsigned Renderer::light_list(const core::TElement& e)
{
    LightList& l = light_[&e];
    const core::ElementKey key = core::element_key(e);
    GlSink sink(compiled_ratio_);
    if (l.list != 0 && l.key == key)
        return l.list;
    if (l.list == 0)
        l.list = sink.gen_list();
    // The element's surface points stay those of its full form: picks never see this one.
    std::vector<core::TSurfacePoint> unused;
    sink.new_list(l.list);
    core::emit_element(sink, e, unused, core::kLightGrid);
    sink.end_list();
    l.key = key;
    return l.list;
}

void Renderer::paint_full(const core::FrameView& frame, bool keep_ids) const
{
    draw_afresh(frame, keep_ids);
}

void Renderer::release(core::Scene& scene)
{
    GlSink sink(compiled_ratio_);
    core::release_lists(sink, scene);
    for (const auto& [element, l] : light_) sink.delete_list(l.list);
    light_.clear();
    sink.delete_list(core::kSceneList);
    forget();
}

}  // namespace gl
