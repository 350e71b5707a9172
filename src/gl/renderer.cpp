#include "gl/renderer.h"

#include "core/compile.h"
#include "gl/gl_sink.h"
#include "gl/gl_view.h"

namespace gl {

void Renderer::initialize(core::Scene& scene, double pixel_ratio)
{
    planner_.forget();
    init_lighting();
    reserve_scene_list();
    compile(scene, pixel_ratio);
}

void Renderer::compile(core::Scene& scene, double pixel_ratio)
{
    GlSink sink(pixel_ratio);
    core::build_scene(sink, scene);
    compiled_ratio_ = pixel_ratio;
}

const core::RedrawPlan& Renderer::paint(core::Scene& scene, const core::FrameView& frame)
{
    // Moved to a screen of another pixel ratio: the axes' stipple is compiled into list 1.
    if (frame.pixel_ratio != compiled_ratio_)
        compile(scene, frame.pixel_ratio);
    // When only colours changed since the last frame, only the recoloured elements are painted
    // again over it; anything else draws afresh.
    last_frame_ = planner_.plan(scene, frame);
    if (last_frame_.full)
        paint_full(frame);
    else
        redraw_elements(frame, scene, last_frame_);
    planner_.drawn(scene, frame, keeps_ids());
    return last_frame_;
}

void Renderer::paint_full(const core::FrameView& frame, bool keep_ids) const
{
    draw_afresh(frame, keep_ids);
}

void Renderer::release(core::Scene& scene)
{
    GlSink sink(compiled_ratio_);
    core::release_lists(sink, scene);
    sink.delete_list(core::kSceneList);
    planner_.forget();
}

}  // namespace gl
