/*
 * Converts between floating-point values and the 6-byte format. Byte 0 holds the biased exponent,
 * bytes 1 to 5 the fraction with its lowest byte first, and the top bit of byte 5 the sign.
 * Equality compares these bytes, not the values.
 */
#include "core/real48.h"

#include <cmath>

namespace core {

namespace {
constexpr int kBias = 129;
constexpr int kFractionBits = 39;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;
}  // namespace

Real48 Real48::from(long double v)
{
    Real48 r;
    if (std::isnan(v) || v == 0.0L)
        return r;
    const bool negative = std::signbit(v);
    long double m = std::fabs(v);
    int exp = 0;
    std::uint64_t fraction = 0;
    if (std::isinf(m)) {
        exp = 255 - kBias;
        fraction = kFractionMask;
    } else {
        // m = f * 2^e with f in [0.5, 1): the value is 1.xxx * 2^(e-1).
        int e = 0;
        const long double f = std::frexp(m, &e);
        // For 6, frexp gives 0.75 and e = 3, so exp is 2 and the stored byte 131.
        exp = e - 1;
        // 40 significant bits (implicit one included), halves away from zero.
        const long double scaled = std::ldexp(f, kFractionBits + 1);
        std::uint64_t significand = static_cast<std::uint64_t>(std::floor(scaled + 0.5L));
        // The carry leaves exactly 2^40; halving it gives fraction 0 at the next exponent.
        if (significand >> (kFractionBits + 1)) {  // rounding carried into a new bit
            significand >>= 1;
            ++exp;
        }
        fraction = significand & kFractionMask;
        // Exponent byte 0 is kept for zero, so tiny negative values also become plain zero,
        // without a sign.
        if (exp + kBias <= 0)
            return r;  // below the smallest normal value
        if (exp + kBias > 255) {
            exp = 255 - kBias;
            fraction = kFractionMask;
        }
    }
    r.bytes_[0] = static_cast<std::uint8_t>(exp + kBias);
    for (int i = 1; i <= 5; ++i) {
        r.bytes_[i] = static_cast<std::uint8_t>(fraction & 0xFF);
        fraction >>= 8;
    }
    // The 39 fraction bits leave this bit clear.
    if (negative)
        r.bytes_[5] |= 0x80;
    return r;
}

double Real48::value() const
{
    // The other bytes are ignored here, so unequal byte patterns from from_bytes() can both read
    // as zero.
    if (bytes_[0] == 0)
        return 0.0;
    std::uint64_t fraction = 0;
    for (int i = 5; i >= 1; --i) fraction = (fraction << 8) | (i == 5 ? (bytes_[i] & 0x7F) : bytes_[i]);
    const double significand = 1.0 + std::ldexp(static_cast<double>(fraction), -kFractionBits);
    const double magnitude = std::ldexp(significand, bytes_[0] - kBias);
    return (bytes_[5] & 0x80) ? -magnitude : magnitude;
}

Real48 Real48::from_bytes(const std::array<std::uint8_t, 6>& b)
{
    Real48 r;
    r.bytes_ = b;
    return r;
}

}  // namespace core
