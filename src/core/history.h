// Undo and redo of the changes to a scene's element list (an attach, a delete, a change of one
// element's model), and whether the
// scene differs from the one last saved. Camera moves and selections are no steps of their own.
// Standard C++ only.
#pragma once

#include "core/scene.h"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace core {

/// One change to the element list, with what it takes to make it again and to take it back.
struct Edit {
    enum class Kind { attach, remove, change };
    Kind kind = Kind::attach;
    std::size_t index = 0;                                   ///< the element's place in the list
    ElementModel element;                                    ///< the element added or removed, or as changed
    std::int32_t selected_before = -1, selected_after = -1;  ///< the selected element's index, -1: none
    ElementModel before;                                     ///< a changed element as it was
};

/// The steps taken on one scene, oldest first, and where the saved scene lies among them.
class History {
public:
    static constexpr std::size_t kDefaultLimit = 1000;

    /// limit: how many steps are kept; the oldest go first (see saved_dropped).
    explicit History(std::size_t limit = kDefaultLimit);

    /// Notes the attach that just appended scene's last element; selected_before: the selection
    /// before the click that attached it.
    void attached(const Scene& scene, std::int32_t selected_before);

    /// Deletes the selected element as delete_active does and notes it; false when none is selected.
    bool delete_active(Scene& scene);

    /// Changes the element at index to model in place as one step, keeping the selection; false
    /// (nothing noted) for an index outside the list or a model equal to the element's.
    bool change(Scene& scene, std::size_t index, const ElementModel& model);

    /// How many of the kept steps are made (the rest are undone).
    std::size_t position() const { return done_; }
    bool can_undo() const { return done_ > 0; }
    bool can_redo() const { return done_ < steps_.size(); }

    /// Takes the last step back: the element list and the selection as they were before it. False
    /// when there is nothing to undo.
    bool undo(Scene& scene);

    /// Makes the step undone last again, with the selection it left. False when there is none.
    bool redo(Scene& scene);

    /// The scene as it is now is the one in its file (saved, or just opened).
    void mark_saved();

    /// Forgets every step; the scene as it is now counts as saved (a new or an opened scene).
    void reset();

    /// Whether the scene differs from the saved one: false exactly at the saved step.
    bool modified() const { return done_ != saved_; }

    /// True once, after the step that made the limit drop the way back to the saved scene; the
    /// scene stays modified until it is saved again.
    bool take_saved_dropped();

private:
    void push(Edit edit);

    std::deque<Edit> steps_;
    std::size_t limit_;
    std::size_t done_ = 0;  ///< steps_[0, done_) are made, the rest undone
    static constexpr std::size_t kUnreachable = static_cast<std::size_t>(-1);
    std::size_t saved_ = 0;  ///< done_ at the saved scene, kUnreachable when no undo or redo leads there
    bool saved_dropped_ = false;
};

}  // namespace core
