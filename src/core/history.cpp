/*
 * Keeps a scene's edits as a list of steps with a cursor, done_, between those made and those
 * undone. New edits enter through push, which cuts off the undone tail and enforces the limit;
 * undo and redo move the cursor and apply a step backward or forward. Steps hold element models
 * and list indices, not pointers, so they fit only the list state they were taken in, and every
 * change to the list must be recorded here in order.
 */
#include "core/history.h"

#include "core/editing.h"

#include <memory>
#include <utility>

namespace core {

namespace {

void insert_at(Scene& scene, std::size_t index, const ElementModel& model)
{
    scene.elements.insert(scene.elements.begin() + static_cast<std::ptrdiff_t>(index),
                          std::make_unique<TElement>(model));
}

// A changed element is a new one in the old one's place: whatever was derived from the old goes.
void replace_at(Scene& scene, std::size_t index, const ElementModel& model)
{
    auto fresh = std::make_unique<TElement>(model);
    // A fresh element is built from the model alone, so its selection has to be carried over by
    // hand.
    fresh->active = scene[index].active;
    scene.elements[index] = std::move(fresh);
}

}  // namespace

bool History::change(Scene& scene, std::size_t index, const ElementModel& model)
{
    if (index >= scene.size() || scene[index].model() == model)
        return false;
    const std::int32_t selected = scene.selected();
    // Copies the old model before replace_at destroys the element holding it.
    Edit edit{Edit::Kind::change, index, model, selected, selected, scene[index].model()};
    replace_at(scene, index, model);
    push(std::move(edit));
    return true;
}

// At least one step is kept; with a limit of 0, push would drop the very step it had just added.
History::History(std::size_t limit) : limit_(limit < 1 ? 1 : limit) {}

void History::attached(const Scene& scene, std::int32_t selected_before)
{
    // The scene must hold at least the new element, or the subtraction wraps around.
    const std::size_t index = scene.size() - 1;
    push({Edit::Kind::attach, index, scene[index].model(), selected_before, scene.selected(), {}});
}

bool History::delete_active(Scene& scene)
{
    const std::int32_t selected = scene.selected();
    if (selected < 0)
        return false;
    const auto index = static_cast<std::size_t>(selected);
    Edit edit{Edit::Kind::remove, index, scene[index].model(), selected, -1, {}};
    // The qualifier picks the free function; without it the member would call itself.
    if (!core::delete_active(scene))
        return false;
    edit.selected_after = scene.selected();
    push(std::move(edit));
    return true;
}

bool History::undo(Scene& scene)
{
    if (!can_undo())
        return false;
    // The step counts as undone only once the scene took it: an allocation that fails leaves both as they were.
    const Edit& edit = steps_[done_ - 1];
    if (edit.kind == Edit::Kind::attach)
        remove_element(scene, edit.index);
    else if (edit.kind == Edit::Kind::change)
        replace_at(scene, edit.index, edit.before);
    else
        insert_at(scene, edit.index, edit.element);
    --done_;
    // Comes after the list is restored, since the index refers to the list as it was before the
    // step.
    scene.select_only(edit.selected_before);
    return true;
}

bool History::redo(Scene& scene)
{
    if (!can_redo())
        return false;
    const Edit& edit = steps_[done_];
    if (edit.kind == Edit::Kind::remove)
        remove_element(scene, edit.index);
    else if (edit.kind == Edit::Kind::change)
        replace_at(scene, edit.index, edit.element);
    else
        insert_at(scene, edit.index, edit.element);
    ++done_;
    scene.select_only(edit.selected_after);
    return true;
}

void History::push(Edit edit)
{
    // A step taken after some were undone replaces them; the saved scene among them is gone.
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
    // A saved position equal to done_ survives, because the cut removes only steps after it.
    if (saved_ != kUnreachable && saved_ > done_)
        saved_ = kUnreachable;
    steps_.push_back(std::move(edit));
    ++done_;
    if (steps_.size() > limit_) {
        steps_.pop_front();
        --done_;
        // Position 0 is the state before the dropped step, which undo can no longer reach. Other
        // positions slide down with the list: saved at 2 becomes 1.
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
