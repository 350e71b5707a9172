// Overflow-checked 32-bit integer arithmetic for the event handlers: an overflow throws
// IntegerOverflow, which the application's error handling reports.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace core {

class IntegerOverflow : public std::overflow_error {
public:
    IntegerOverflow() : std::overflow_error("Integer overflow") {}
};

namespace checked {

inline std::int32_t add(std::int32_t a, std::int32_t b)
{
    std::int32_t r;
    if (__builtin_add_overflow(a, b, &r))
        throw IntegerOverflow();
    return r;
}

inline std::int32_t sub(std::int32_t a, std::int32_t b)
{
    std::int32_t r;
    if (__builtin_sub_overflow(a, b, &r))
        throw IntegerOverflow();
    return r;
}

inline std::int32_t mul(std::int32_t a, std::int32_t b)
{
    std::int32_t r;
    if (__builtin_mul_overflow(a, b, &r))
        throw IntegerOverflow();
    return r;
}

inline std::int32_t neg(std::int32_t a)
{
    return sub(0, a);
}

/// Integer division truncating toward zero; INT32_MIN / -1 overflows.
inline std::int32_t div(std::int32_t a, std::int32_t b)
{
    if (b == -1)
        return neg(a);
    return a / b;
}

}  // namespace checked

/// Nearest integer, halves to even, saturated to Int's range; NaN gives 0. Both ends of a 64-bit
/// range are exact in long double.
template <typename Int>
Int round_saturated_to(long double v)
{
    constexpr Int lo = std::numeric_limits<Int>::min(), hi = std::numeric_limits<Int>::max();
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<long double>(hi))
        return hi;
    if (v <= static_cast<long double>(lo))
        return lo;
    return static_cast<Int>(std::nearbyint(v));
}

inline std::int32_t round_saturated(long double v)
{
    return round_saturated_to<std::int32_t>(v);
}
inline std::int64_t round_saturated64(long double v)
{
    return round_saturated_to<std::int64_t>(v);
}

}  // namespace core
