/*
 * Converts numbers to a six-byte real and back, and checks the bytes, the rounding and the
 * behaviour at both ends of the range. Expected values are built from powers of two with ldexp, so
 * they are exact in a double and can be compared for equality; a tolerance appears just where a
 * decimal is compared with its nearest representable value.
 */
#include "core/real48.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using core::Real48;
using Bytes = std::array<std::uint8_t, 6>;

TEST(Real48, PointEightIsTheNearestSixByteRealInTheDocumentedLayout)
{
    // 0.8 = 1.6 * 2^-1: exponent byte 128; fraction 0.6 * 2^39 = ...332.8 rounds up to 0x4CCCCCCCCD,
    // least significant byte first.
    const Real48 r = Real48::from(0.8L);
    EXPECT_EQ(r.bytes(), (Bytes{0x80, 0xCD, 0xCC, 0xCC, 0xCC, 0x4C}));
    EXPECT_EQ(r.value(), std::ldexp(1.0 + std::ldexp(0x4CCCCCCCCDull, -39), -1));
    // Half a unit at exponent -1 is 2^-1 * 2^-39 / 2 = 2^-41, the most that rounding to nearest
    // may lose.
    EXPECT_NEAR(r.value(), 0.8, std::ldexp(1.0, -41));
}

TEST(Real48, NegativeValuesSetTheTopBitOfTheLastByte)
{
    const Real48 r = Real48::from(-0.8L);
    EXPECT_EQ(r.bytes(), (Bytes{0x80, 0xCD, 0xCC, 0xCC, 0xCC, 0xCC}));
    EXPECT_EQ(r.value(), -Real48::from(0.8L).value());
}

TEST(Real48, ZeroIsAllZeroBytes)
{
    for (long double z : {0.0L, -0.0L, std::numeric_limits<long double>::quiet_NaN()}) {
        SCOPED_TRACE(static_cast<double>(z));
        // Comparing with 0.0 would accept a negative zero, so it is the bytes that show the sign
        // of -0.0 is dropped.
        EXPECT_EQ(Real48::from(z).bytes(), Bytes{});
        EXPECT_EQ(Real48::from(z).value(), 0.0);
    }
    EXPECT_EQ(Real48().value(), 0.0);
}

TEST(Real48, HalvesRoundAwayFromZero)
{
    // The significand holds 40 bits: at exponent 0 one unit is 2^-39.
    const long double unit = std::ldexp(1.0L, -39);
    struct Case {
        const char* name;
        long double in;
        double out;
    };
    // The case just under a half needs 61 significant bits: in a 53-bit long double the 2^-60
    // would be lost and the input would become the exact half.
    const Case cases[] = {
        {"half above one goes up, not to the even 1", 1 + unit / 2, 1 + std::ldexp(1.0, -39)},
        {"negative half goes down", -(1 + unit / 2), -(1 + std::ldexp(1.0, -39))},
        {"just under a half goes down", 1 + unit / 2 - std::ldexp(1.0L, -60), 1.0},
        {"three halves goes to two units", 1 + 3 * unit / 2, 1 + std::ldexp(2.0, -39)},
        {"exact value is kept", 1 + 5 * unit, 1 + std::ldexp(5.0, -39)},
        {"carry into the exponent", 2 - unit / 2, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Real48::from(c.in).value(), c.out);
    }
    EXPECT_EQ(Real48::from(2 - unit / 2).bytes(), (Bytes{130, 0, 0, 0, 0, 0}));
}

TEST(Real48, ColourDecimalsAreWithinHalfAUnitOfTheirValue)
{
    for (long double d : {0.1L, 0.2L, 0.3L, 0.4L, 0.5L, 0.7L, 0.01L, 0.99L, 1.0L}) {
        SCOPED_TRACE(static_cast<double>(d));
        int e = 0;
        std::frexp(d, &e);
        // frexp returns a fraction in [0.5, 1), so the leading bit is worth 2^(e-1). For 0.3, e is
        // -1 and half a unit is 2^-42.
        const long double half_unit = std::ldexp(1.0L, e - 1 - 40);
        EXPECT_LE(std::fabs(Real48::from(d).value() - d), half_unit);
    }
}

TEST(Real48, BytesRoundTrip)
{
    const Real48 r = Real48::from(-123.456L);
    EXPECT_EQ(Real48::from_bytes(r.bytes()), r);
    EXPECT_EQ(Real48::from(Real48::from(0.3L).value()), Real48::from(0.3L));
}

TEST(Real48, OutOfRangeValuesSaturateOrVanish)
{
    // Sign bit clear, highest exponent byte, every fraction bit set.
    const Real48 largest = Real48::from_bytes({255, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_EQ(Real48::from(1e300L), largest);
    EXPECT_EQ(Real48::from(std::numeric_limits<long double>::infinity()), largest);
    EXPECT_TRUE(std::isfinite(largest.value()));
    EXPECT_EQ(Real48::from(1e-300L).value(), 0.0);
    // The smallest normal value, 2^-128, is still representable.
    EXPECT_EQ(Real48::from(std::ldexp(1.0L, -128)).value(), std::ldexp(1.0, -128));
}
