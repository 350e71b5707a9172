#include "core/history.h"

#include "core/editing.h"

#include <memory>
#include <utility>

namespace core {

namespace {

// What a step keeps of an element: its model, none of what a compilation derived from it.
TElement model_of(const TElement& e)
{
    TElement m;
    m.p_start = e.p_start;
    m.p_end = e.p_end;
    m.r1 = e.r1;
    m.r2 = e.r2;
    m.kind = e.kind;
    m.cap_base = e.cap_base;
    m.cap_top = e.cap_top;
    m.red = e.red, m.green = e.green, m.blue = e.blue;
    return m;
}

void insert_at(Scene& scene, std::size_t index, const TElement& model)
{
    scene.elements.insert(scene.elements.begin() + static_cast<std::ptrdiff_t>(index),
                          std::make_unique<TElement>(model));
}

}  // namespace

std::int32_t selected_index(const Scene& scene)
{
    for (std::size_t i = scene.size(); i-- > 0;)
        if (scene[i].active)
            return static_cast<std::int32_t>(i);
    return -1;
}

void select_only(Scene& scene, std::int32_t index)
{
    for (auto& e : scene) e.active = false;
    if (index >= 0 && static_cast<std::size_t>(index) < scene.size())
        scene[static_cast<std::size_t>(index)].active = true;
}

History::History(std::size_t limit) : limit_(limit < 1 ? 1 : limit) {}

void History::attached(const Scene& scene, std::int32_t selected_before)
{
    const std::size_t index = scene.size() - 1;
    push({Edit::Kind::attach, index, model_of(scene[index]), selected_before, selected_index(scene)});
}

bool History::delete_active(Scene& scene, DrawSink& gl)
{
    const std::int32_t selected = selected_index(scene);
    if (selected < 0)
        return false;
    const auto index = static_cast<std::size_t>(selected);
    Edit edit{Edit::Kind::remove, index, model_of(scene[index]), selected, -1};
    if (!core::delete_active(scene, gl))
        return false;
    edit.selected_after = selected_index(scene);
    push(std::move(edit));
    return true;
}

bool History::undo(Scene& scene, DrawSink& gl)
{
    if (!can_undo())
        return false;
    // The step counts as undone only once the scene took it: an allocation that fails leaves both as they were.
    const Edit& edit = steps_[done_ - 1];
    if (edit.kind == Edit::Kind::attach)
        remove_element(scene, edit.index, gl);
    else
        insert_at(scene, edit.index, edit.element);
    --done_;
    select_only(scene, edit.selected_before);
    return true;
}

bool History::redo(Scene& scene, DrawSink& gl)
{
    if (!can_redo())
        return false;
    const Edit& edit = steps_[done_];
    if (edit.kind == Edit::Kind::attach)
        insert_at(scene, edit.index, edit.element);
    else
        remove_element(scene, edit.index, gl);
    ++done_;
    select_only(scene, edit.selected_after);
    return true;
}

void History::push(Edit edit)
{
    // A step taken after some were undone replaces them; the saved scene among them is gone.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
    if (saved_ != kUnreachable && saved_ > done_)
        saved_ = kUnreachable;
    steps_.push_back(std::move(edit));
    ++done_;
    if (steps_.size() > limit_) {
        steps_.pop_front();
        --done_;
        if (saved_ == 0) {
            saved_ = kUnreachable;
            saved_dropped_ = true;
        } else if (saved_ != kUnreachable) {
            --saved_;
        }
    }
}

void History::mark_saved()
{
    saved_ = done_;
}

void History::reset()
{
    steps_.clear();
    done_ = saved_ = 0;
    saved_dropped_ = false;
}

bool History::take_saved_dropped()
{
    return std::exchange(saved_dropped_, false);
}

}  // namespace core
