// The numbers of the right-hand panel: the distance, the projected reference points and the view
// angles, computed as the readouts round them. Standard C++ only.
#pragma once

#include "core/camera.h"
#include "core/projection.h"
#include "core/scene.h"

#include <cstdint>

namespace core {

/// Offsets as the readouts compute them: factor |(kFocal / z) * vp_h| held as a double, then
/// round(x * factor) of the extended product.
/// A point at depth 0 or too far off to count in 32 bits saturates (a 0 / 0 reads as 0).
Offset label_offset(TVec3d v, std::int32_t vp_h);

/// The numbers of the right-hand panel that set_label fills.
struct Readouts {
    Offset ref1;          ///< l_x1, l_y1
    std::int32_t ax = 0;  ///< l_x2: angle_x, nearest integer
    std::int32_t ay = 0;  ///< l_y2: angle_y, nearest integer
    Offset ref2;          ///< l_x3, l_y3
};

/// Projects the two reference points ((30, 50, 40) moved with the scene, and (0, 0, 100)) and the angles.
Readouts set_label(const Camera& cam, const Bounds& bounds, std::int32_t vp_h);

/// The distance readout l_z: shift_z, nearest integer.
std::int64_t distance_readout(float shift_z);

}  // namespace core
