#include "gl/renderer.h"

#include "core/compile.h"
#include "core/compile_ahead.h"
#include "gl/gl_sink.h"
#include "gl/gl_view.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace gl {

namespace {

// Whether a frame in view now follows one in view before with nothing but the camera changed (to
// a camera that equals itself: one with a NaN in it is never taken for a moving one).
bool only_camera_moved(const core::FrameView& before, const core::FrameView& now)
{
    core::FrameView same = now;
    same.cam = before.cam;
    return same == before && !(now.cam == before.cam) && now.cam == now.cam;
}

// Per element, whether the plan leaves it out as showing at no pixel.
void hidden_in(const core::MotionPlan& plan, std::vector<char>& hidden)
{
    hidden.resize(plan.detail.size());
    for (std::size_t i = 0; i < plan.detail.size(); ++i) hidden[i] = plan.detail[i] == core::Detail::hidden ? 1 : 0;
}

}  // namespace

void Renderer::delete_forms(GlSink& sink, const Forms& f)
{
    for (unsigned list : f.list)
        if (list != 0)
            sink.delete_list(list);
}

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
    planner_.reshaped();
    drop_foreign_lists(scene, 0, scene.size());
    core::build_scene(sink, scene);
    compiled_ratio_ = pixel_ratio;

    // The lighter forms are kept only while their element is in the scene with the same geometry.
    if (!forms_.empty()) {
        std::unordered_set<const core::TElement*> present;
        for (const auto& e : scene) present.insert(&e);
        std::erase_if(forms_, [&](const auto& entry) {
            if (present.count(entry.first) && core::element_key(*entry.first) == entry.second.key)
                return false;
            delete_forms(sink, entry.second);
            return true;
        });
    }
    delete_unheld_lists(sink, scene);
}

void Renderer::recolour(const core::Scene& scene, double pixel_ratio)
{
    GlSink sink(pixel_ratio);
    core::build_scene_list(sink, scene);
    compiled_ratio_ = pixel_ratio;
    planner_.recoloured();
}

void Renderer::compile_elements(core::Scene& scene, std::size_t from, std::size_t to, double pixel_ratio,
                                core::ElementsAhead* ahead)
{
    GlSink sink(pixel_ratio);
    drop_foreign_lists(scene, from, to);
    if (ahead && &ahead->scene() != &scene)
        ahead = nullptr;
    for (std::size_t i = from; i < to && i < scene.size(); ++i) {
        if (ahead)
            core::compile_element(sink, scene[i], ahead->take(i));
        else
            core::compile_element(sink, scene[i]);
        element_lists_[scene[i].cache.list] = &scene[i];
    }
}

void Renderer::drop_foreign_lists(core::Scene& scene, std::size_t from, std::size_t to) const
{
    for (std::size_t i = from; i < to && i < scene.size(); ++i) {
        unsigned& list = scene[i].cache.list;
        if (list == 0)
            continue;
        const auto it = element_lists_.find(list);
        if (it == element_lists_.end() || it->second != &scene[i])
            list = 0;
    }
}

void Renderer::delete_unheld_lists(GlSink& sink, const core::Scene& scene)
{
    // A list deleted outside (release_lists) may have been handed out again since, to an element
    // or a lighter form: only names no one holds now are deleted.
    std::unordered_set<unsigned> held;
    held.reserve(scene.size());
    for (const auto& e : scene)
        if (e.cache.list != 0)
            held.insert(e.cache.list);
    for (const auto& [element, f] : forms_)
        for (unsigned list : f.list)
            if (list != 0)
                held.insert(list);
    for (const auto& [list, element] : element_lists_)
        if (!held.count(list))
            sink.delete_list(list);
    element_lists_.clear();
    for (const auto& e : scene)
        if (e.cache.list != 0)
            element_lists_[e.cache.list] = &e;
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
        draw_shown(scene, frame);
    else
        redraw_elements(frame, scene, last_frame_);
    planner_.drawn(scene, frame, keeps_ids(), hidden_);
    exact_ = true;
    return last_frame_;
}

void Renderer::draw_shown(core::Scene& scene, const core::FrameView& frame)
{
    // Over the budget, what the occlusion proves hidden at every pixel is left out, as a moving
    // frame leaves it out: its fragments would all lose the depth test. A fractional pixel ratio
    // rounds the device viewport, where that proof does not hold to the pixel: all is drawn there.
    hidden_.clear();
    if (frame.pixel_ratio != std::floor(frame.pixel_ratio)) {
        left_out_ = 0;
        paint_full(frame);
        return;
    }
    const core::MotionPlan& plan = motion_.plan(scene, frame, {.lighter_forms = false});
    left_out_ = plan.hidden;
    if (plan.lighter && plan.hidden > 0)
        hidden_in(plan, hidden_);
    // One element taken out or put in since the frame kept: only what it changes is drawn.
    const core::EditPlan edit = planner_.plan_edit(scene, frame, hidden_);
    if (edit.partial) {
        draw_edit(frame, scene, edit);
        last_frame_ = {};
        last_frame_.full = false;
        last_frame_.edit = true;
        return;
    }
    if (!plan.lighter || plan.hidden == 0) {
        paint_full(frame);
        return;
    }
    std::vector<ElementCall> calls(scene.size());
    for (std::size_t i = 0; i < scene.size(); ++i)
        if (plan.detail[i] != core::Detail::hidden)
            calls[i].list = scene[i].cache.list;
    draw_elements(frame, scene, calls);
}

bool Renderer::draw_moving(core::Scene& scene, const core::FrameView& frame, const core::MotionBudget& budget)
{
    const core::MotionPlan& plan = motion_.plan(scene, frame, budget);
    if (!plan.lighter)
        return false;
    ++moving_frames_;
    std::vector<ElementCall> calls(scene.size());
    Made made;
    bool exact = true;
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const core::TElement& e = scene[i];
        const core::Detail d = plan.detail[i];
        if (d == core::Detail::hidden)
            continue;
        // A form not made yet, past this frame's budgets, is drawn full this time. The faces a
        // closed solid turns away lie behind its others: a lighter form leaves them out.
        ElementCall& call = calls[i];
        if (d != core::Detail::full)
            call = form_call(e, d, made);
        const bool lighter = call.list != 0 || call.arrays != nullptr;
        call.cull = lighter && core::closed_solid(e);
        exact = exact && !lighter;
        if (!lighter)
            call.list = e.cache.list;
    }
    draw_elements(frame, scene, calls);
    drop_unused_forms();
    last_frame_ = {};
    // Leaving out what cannot show keeps the frame exact, ids and depths too; a lighter form does not.
    exact_ = exact;
    if (exact_) {
        hidden_in(plan, hidden_);
        planner_.drawn(scene, frame, keeps_ids(), hidden_);
    } else {
        planner_.forget();
    }
    return true;
}

namespace {

// The vertices a moving frame may record into new forms: about 30 ms, enough for every form the
// first frame of a turn in a scene of 10,000 elements needs (about 0.5 M vertices).
constexpr double kRecordVertices = 1e6;

// The vertices a moving frame may compile into new forms where they do not record: about 50 ms of
// compilation on a software renderer, so that the first frames of a motion stay near the pace of
// those after.
constexpr double kCompileVertices = 1e5;

// Moving frames a form is kept for after the last that drew it.
constexpr std::uint64_t kKeepFrames = 50;

int form_index(core::Detail d)
{
    return d == core::Detail::coarse ? 0 : d == core::Detail::light ? 1 : 2;
}

}  // namespace

ElementCall Renderer::form_call(const core::TElement& e, core::Detail d, Made& made)
{
    Forms& f = forms_[&e];
    const core::ElementKey key = core::element_key(e);
    GlSink sink(compiled_ratio_);
    if (!(f.key == key)) {
        delete_forms(sink, f);
        f = Forms{};
        f.key = key;
    }
    f.used = moving_frames_;
    const int k = form_index(d);
    if (f.arrays[k])
        return {.arrays = &*f.arrays[k]};
    if (f.list[k] != 0)
        return {.list = f.list[k]};
    const core::Grid& grid = core::detail_grid(d);
    const auto vertices = static_cast<double>(core::vertex_count(e, grid));
    // The element's surface points stay those of its full form: picks never see this one.
    std::vector<core::TSurfacePoint> unused;
    if (made.recorded == 0 || made.recorded + vertices <= kRecordVertices) {
        made.recorded += vertices;
        ArrayRecorder recorder;
        core::emit_element(recorder, e, unused, grid);
        if (!recorder.failed()) {
            f.arrays[k] = recorder.take();
            return {.arrays = &*f.arrays[k]};
        }
    }
    if (made.compiled > 0 && made.compiled + vertices > kCompileVertices)
        return {};
    made.compiled += vertices;
    unsigned& list = f.list[k];
    list = sink.gen_list();
    sink.new_list(list);
    core::emit_element(sink, e, unused, grid);
    sink.end_list();
    return {.list = list};
}

void Renderer::drop_unused_forms()
{
    GlSink sink(compiled_ratio_);
    std::erase_if(forms_, [&](const auto& entry) {
        if (entry.second.used + kKeepFrames >= moving_frames_)
            return false;
        delete_forms(sink, entry.second);
        return true;
    });
}

std::size_t Renderer::light_lists() const
{
    std::size_t n = 0;
    for (const auto& [element, f] : forms_)
        for (int k = 0; k < 3; ++k) n += (f.list[k] != 0 ? 1 : 0) + (f.arrays[k] ? 1 : 0);
    return n;
}

void Renderer::paint_full(const core::FrameView& frame, bool keep_ids) const
{
    draw_afresh(frame, keep_ids);
}

void Renderer::paint_picture(const core::FrameView& frame, bool transparent) const
{
    draw_picture(frame, transparent);
}

void Renderer::release(core::Scene& scene)
{
    GlSink sink(compiled_ratio_);
    core::release_lists(sink, scene);
    for (const auto& [element, f] : forms_) delete_forms(sink, f);
    forms_.clear();
    delete_unheld_lists(sink, scene);
    sink.delete_list(core::kSceneList);
    forget();
}

}  // namespace gl
