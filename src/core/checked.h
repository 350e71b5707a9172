// Overflow-checked 32-bit integer arithmetic for the event handlers: an overflow throws
// IntegerOverflow, which the application's error handling reports.
#pragma once

#include <cmath>
#include <cstdint>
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

/// Nearest integer, halves to even, saturated to the 32-bit range; NaN gives 0.
inline std::int32_t round_saturated(long double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0L)
        return INT32_MAX;
    if (v <= -2147483648.0L)
        return INT32_MIN;
    return static_cast<std::int32_t>(std::nearbyint(v));
}

/// Nearest integer, halves to even, saturated to the 64-bit range; NaN gives 0.
inline std::int64_t round_saturated64(long double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9223372036854775807.0L)
        return INT64_MAX;
    if (v <= -9223372036854775808.0L)
        return INT64_MIN;
    return static_cast<std::int64_t>(std::nearbyint(v));
}

}  // namespace core
