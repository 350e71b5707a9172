// Editing the scene with the mouse: a click selects the element under it or attaches the element
// the add dialog asked for there; the selected element can be deleted. Standard C++ only.
#pragma once

#include "core/camera.h"
#include "core/picking.h"
#include "core/scene.h"
#include "core/visibility.h"

#include <cstdint>
#include <memory>

namespace core {

/// What the add dialog asks for when it is confirmed.
struct AddRequest {
    ElementKind kind = kind_hemisphere;
    std::int32_t r1 = 0, r2 = 0, h = 0;
    std::int32_t red = 0, green = 0, blue = 0;  ///< slider positions, 0 to 100
    friend bool operator==(const AddRequest&, const AddRequest&) = default;
};

/// A new element starting at the point's base and growing along its normal by the request's height.
std::unique_ptr<TElement> make_attached(const TSurfacePoint& at, const AddRequest& add);

/// The request that describes e as it is: its kind, radii and height (the length of its axis),
/// rounded to whole numbers, and its colour as slider positions.
AddRequest request_of(const ElementModel& e);

/// e changed to the request: its start point and axis direction kept, its end moved along the
/// axis to the request's height (kept exactly where the height is the one request_of gives), its
/// kind, radii and colour the request's.
ElementModel changed_element(const ElementModel& e, const AddRequest& add);

/// Why an element would have no surface, invisible and beyond reach of any later click.
enum class NoSurface { none, zero_height, flat_hemisphere };

/// Whether e has a surface: not when its ends coincide (height 0) or it is a hemisphere of radius 0.
/// An attach is refused for this, and a file holding such an element is not opened.
NoSurface lacks_surface(const ElementModel& e);

enum class PickOutcome { Missed, Selected, Attached, Refused };

/// Why an attach was refused, the first that applies in this order: the request's height is 0,
/// it asks for a hemisphere of radius 0, the element under the mouse offers no point to stand on,
/// or the point gives the new element no direction (no normal there).
enum class Refusal { none, height_zero, hemisphere_radius_zero, no_point, no_direction };

/// What refuses the request wherever it goes (height 0, a hemisphere of radius 0), else none.
Refusal request_refusal(const AddRequest& add);

/// What a click did; refusal says why when the outcome is Refused.
struct ClickResult {
    PickOutcome outcome = PickOutcome::Missed;
    Refusal refusal = Refusal::none;
};

/// A click at (X, Y): clears the selection, then selects the element hit or, with an add pending,
/// attaches the new element there. An element that would have no surface is refused, with the reason.
/// The caller recompiles and repaints in every case.
ClickResult set_active(Scene& scene, const Camera& cam, const Viewport& vp, std::int32_t X, std::int32_t Y,
                       const AddRequest* pending, const Sight& sight);

/// Selects the element after (step +1) or before (step -1) the selected one in list order, going
/// round at either end; with none selected, the first (+1) or the last (-1). Any other selection is
/// cleared. Returns the index selected, -1 for an empty scene.
int select_next(Scene& scene, int step);

/// Removes the last selected element; false when none is selected. Its compiled list is left to
/// whoever compiled it, who frees it at the next compilation.
bool delete_active(Scene& scene);

/// Removes the element at index (its compiled list left as delete_active leaves it).
void remove_element(Scene& scene, std::size_t index);

}  // namespace core
