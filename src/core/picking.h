// Picking: the surface point under the mouse nearest the eye. Selection, attaching and deleting
// are in editing.h.
#pragma once

#include "core/camera.h"
#include "core/projection.h"
#include "core/scene.h"
#include "core/surface_points.h"
#include "core/visibility.h"

#include <cstdint>

namespace core {

/// Pick radii in pixels, tried in this order; the first that finds any point decides.
inline constexpr std::int32_t kPickRadii[] = {2, 4, 8, 16};

/// The chosen point of a pick: the element it belongs to and the point itself.
struct PickResult {
    static constexpr std::int32_t kNoElement = -1;
    std::int32_t element = kNoElement;  ///< index in the scene list; kNoElement when nothing lay within 16 pixels
    PSurfacePoint best = nullptr;
    double depth = 0;     ///< view z of best; greater is nearer the eye
    SurfacePoints owner;  ///< the element's points best lies among, held for as long as the result

    bool hit() const { return element >= 0; }
};

/// Searches the surface points for the one nearest the eye among those strictly within the first
/// radius that holds any; ties keep the first met (list order of elements, then of points).
/// Only points the sight shows at their own pixels count, and where the mouse pixel shows an
/// element, only that element's; when none of its points is within reach it is still the choice,
/// with its visible point nearest the mouse. A point whose projection has no 32-bit value (at
/// depth 0, or far off) is no candidate. Sight::see_through() sees every point and no element.
PickResult find_point(const Scene& scene, const Camera& cam, const Viewport& vp, std::int32_t X, std::int32_t Y,
                      const Sight& sight);

}  // namespace core
