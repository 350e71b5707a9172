// The view transform of scene points (polar form, one plane at a time), their pixel offsets from the
// view centre, and the numeric readouts. Offsets are pixels, x to the right, y upwards.
#pragma once

#include "camera.h"
#include "scene.h"

#include <cstdint>

namespace core {

/// The focal factor that turns view coordinates over depth into pixels per unit of view height.
constexpr long double kFocal = 1.85682L;

/// P in view coordinates under cam: turned about X by angle_x, about Y by angle_y, then shifted.
/// The eye is at the origin looking along -z.
TVec3d rotate_point(const Camera& cam, TVec3d P);

struct Offset {
    std::int32_t x = 0, y = 0;
    friend bool operator==(const Offset&, const Offset&) = default;
};

/// Offsets as the readouts compute them: factor |(kFocal / z) * vp_h|, then round(x * factor).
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

/// Mouse offset from the view centre (column vp_w div 2, row vp_y + vp_h div 2), overflow-checked.
Offset mouse_offset(const Viewport& vp, std::int32_t X, std::int32_t Y);

/// The distance readout l_z: shift_z, nearest integer.
std::int64_t distance_readout(float shift_z);

}  // namespace core
