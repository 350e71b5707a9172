// Picking: the surface point under the mouse nearest the eye, selection, attaching a new element at
// the picked point, and deleting the selected element.
#pragma once

#include "core/camera.h"
#include "core/draw_sink.h"
#include "core/projection.h"
#include "core/scene.h"
#include "core/visibility.h"

#include <cstdint>

namespace core {

/// Pick radii in pixels, tried in this order; the first that finds any point decides.
inline constexpr std::int32_t kPickRadii[] = {2, 4, 8, 16};

/// The chosen point of a pick. found is the element index, -1 when nothing lay within 16 pixels.
struct PickResult {
    std::int32_t found = -1;
    PSurfacePoint best = nullptr;
    double depth = 0;  ///< view z of best; greater is nearer the eye
};

/// Searches the surface points for the one nearest the eye among those strictly within the first
/// radius that holds any; ties keep the first met (list order of elements, then of points).
/// Only points the sight shows at their own pixels count, and where the mouse pixel shows an
/// element, only that element's; when none of its points is within reach it is still the choice,
/// with its visible point nearest the mouse. A point whose projection has no 32-bit value (at
/// depth 0, or far off) is no candidate. The default sight sees every point and no element.
PickResult find_point(const Scene& scene, const Camera& cam, const Viewport& vp, std::int32_t X, std::int32_t Y,
                      const Sight& sight = {});

/// What the add dialog asks for when it is confirmed.
struct AddRequest {
    std::int32_t kind = kind_hemisphere;
    std::int32_t r1 = 0, r2 = 0, h = 0;
    std::int32_t red = 0, green = 0, blue = 0;  ///< slider positions, 0 to 100
};

/// A new element starting at the point's base and growing along its normal by the request's height.
std::unique_ptr<TElement> make_attached(const TSurfacePoint& at, const AddRequest& add);

/// Why an element would have no surface, invisible and beyond reach of any later click.
enum class NoSurface { none, zero_height, flat_hemisphere };

/// Whether e has a surface: not when its ends coincide (height 0) or it is a hemisphere of radius 0.
/// An attach is refused for this, and a file holding such an element is not opened.
NoSurface lacks_surface(const TElement& e);

enum class PickOutcome { Missed, Selected, Attached, Refused };

/// A click at (X, Y): clears the selection, then selects the element hit or, with an add pending,
/// attaches the new element there. An element that would have no surface (height 0, no normal
/// at the point, or a hemisphere of radius 0) is refused.
/// The caller recompiles and repaints in every case.
PickOutcome set_active(Scene& scene, const Camera& cam, const Viewport& vp, std::int32_t X, std::int32_t Y,
                       const AddRequest* pending, const Sight& sight = {});

/// Removes the last selected element and releases its compiled list; false when none is selected.
bool delete_active(Scene& scene, DrawSink& gl);

}  // namespace core
