// What must hold after every action of the random-use run, one named function an invariant; each
// reports what it finds through the driver's problem().
#pragma once

#include "driver.h"

#include <QPoint>

namespace monkey {

/// The application reported nothing but handled integer overflows (which it counts).
void only_overflows_reported(Driver& u);
/// The camera's angles and shifts are finite.
void camera_is_finite(Driver& u);
/// Every surface point's position, normal and base are finite.
void surface_points_are_finite(Driver& u);
/// No more than one element is selected.
void at_most_one_selected(Driver& u);
/// A cross over the view and the prompt in the status line exactly while an add waits; otherwise
/// nothing, or the reason of a refusal.
void add_state_is_shown(Driver& u);
/// A copy of the scene compiles into a well-formed draw stream (every call finite, begin/end,
/// push/pop and list brackets balanced), and each element holds the very surface points it draws.
void scene_compiles_into_the_points_it_holds(Driver& u);
/// In the window's context: display list 1 compiles, every element has its list compiled from what
/// it holds, and list 1 replays, all without an OpenGL error.
void lists_compile_and_replay(Driver& u);
/// A pick at `at` answers: nothing, or an element and one of its points at a finite depth.
void pick_answers(Driver& u, QPoint at);

/// Undo gives back the element list (with the selection) exactly as it was before the step it takes
/// back, and redo the list the step left; a new step is noted in the journal.
void undo_takes_back_exactly(Driver& u);

/// All of the above, in that order, then once more the reports the checks themselves caused.
void check_whole(Driver& u, QPoint pick);

/// The window's frame, as it shows it now (any pending paint done first), is the picture a full
/// redraw of its state gives, byte for byte; under an add's preview, the frame the preview is drawn
/// over. Says whether the last frame was a partial one, and in previewed whether a preview was shown.
bool frame_matches_full_redraw(Driver& u, bool* previewed = nullptr);

/// Whether a status text is the reason of a refused attach.
bool is_refusal(const QString& shown);

}  // namespace monkey
