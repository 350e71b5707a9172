/*
 * Computes the panel's numbers by projecting view points to pixel offsets and rounding them with
 * saturation, so extreme values still give a number.
 */
#include "core/readouts.h"

#include "core/checked.h"

#include <cmath>

namespace core {

namespace {
using extended = long double;
}  // namespace

Offset label_offset(TVec3d v, std::int32_t vp_h)
{
    // With vp_h = 100 and z = -10 the factor is 18.5682, so x = 2 reads as 37.
    const auto factor = static_cast<double>(std::fabs((kFocal / v.z) * vp_h));  // held as a double
    return {round_saturated(extended{v.x} * factor), round_saturated(extended{v.y} * factor)};
}

Readouts set_label(const Camera& cam, const Bounds& b, std::int32_t vp_h)
{
    Readouts r;
    const TVec3d ref1 = TVec3d{30, 50, 40} - TVec3d{b.hx(), b.hy(), b.hz()};
    r.ref1 = label_offset(rotate_point(cam, ref1), vp_h);
    r.ax = round_saturated(cam.angle_x);
    r.ay = round_saturated(cam.angle_y);
    r.ref2 = label_offset(rotate_point(cam, {0, 0, 100}), vp_h);
    return r;
}

std::int64_t distance_readout(float shift_z)
{
    return round_saturated64(shift_z);
}

}  // namespace core
