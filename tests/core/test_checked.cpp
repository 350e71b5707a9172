/*
 * Checks 32-bit arithmetic that throws IntegerOverflow instead of wrapping, and a rounding
 * conversion that clamps instead of throwing. The operands sit at the edges of the range, where
 * one unit more or less changes the outcome.
 */
#include "core/checked.h"

#include <gtest/gtest.h>

#include <limits>

using namespace core;

namespace {
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
}  // namespace

TEST(CheckedArithmetic, InRangeResultsAreExact)
{
    EXPECT_EQ(checked::add(kMax - 1, 1), kMax);
    EXPECT_EQ(checked::sub(kMin + 1, 1), kMin);
    // 46341 * 46340 = 2147441940 still fits, while 46341 squared is 2147488281, past the maximum
    // of 2147483647.
    EXPECT_EQ(checked::mul(-46341, 46340), -2147441940);
    EXPECT_EQ(checked::neg(kMax), kMin + 1);
    EXPECT_EQ(checked::div(-7, 2), -3);  // truncates toward zero
    EXPECT_EQ(checked::div(7, -2), -3);
    EXPECT_EQ(checked::div(kMin, 1), kMin);
}

TEST(CheckedArithmetic, OverflowThrowsIntegerOverflow)
{
    EXPECT_THROW(checked::add(kMax, 1), IntegerOverflow);
    EXPECT_THROW(checked::sub(kMin, 1), IntegerOverflow);
    EXPECT_THROW(checked::mul(46341, 46341), IntegerOverflow);
    EXPECT_THROW(checked::mul(kMin, -1), IntegerOverflow);
    // The range has one more negative value than positive ones, so negating the minimum, or
    // multiplying or dividing it by -1, has no representable result.
    EXPECT_THROW(checked::neg(kMin), IntegerOverflow);
    EXPECT_THROW(checked::div(kMin, -1), IntegerOverflow);
}

TEST(RoundSaturated, RoundsHalvesToEvenAndSaturates)
{
    struct Case {
        long double in;
        std::int32_t out;
    };
    // Infinities clamp like large finite values, but NaN has no side to clamp to and gives 0.
    const Case cases[] = {
        {2.5L, 2},
        {3.5L, 4},
        {-2.5L, -2},
        {0.49L, 0},
        {-0.5L, 0},
        {30.5L, 30},
        {1e12L, kMax},
        {-1e12L, kMin},
        {std::numeric_limits<long double>::infinity(), kMax},
        {-std::numeric_limits<long double>::infinity(), kMin},
        {std::numeric_limits<long double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<double>(c.in));
        EXPECT_EQ(round_saturated(c.in), c.out);
    }
}
