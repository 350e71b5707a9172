// The 6-byte real: a 48-bit binary float (exponent byte biased by 129, 39-bit fraction, sign in the top bit).
// Element colours and the drag step are held in it; it is widened to double for arithmetic.
#pragma once

#include <array>
#include <cstdint>

namespace core {

class Real48 {
public:
    constexpr Real48() = default;

    /// The 6-byte real nearest to v, halves rounded away from zero; magnitudes too small become 0,
    /// magnitudes too large and non-finite values saturate to the largest finite value (NaN gives 0).
    static Real48 from(long double v);

    /// Exact value as a double (every 6-byte real fits a double).
    double value() const;

    const std::array<std::uint8_t, 6>& bytes() const { return bytes_; }
    static Real48 from_bytes(const std::array<std::uint8_t, 6>& b);

    friend bool operator==(const Real48&, const Real48&) = default;

private:
    std::array<std::uint8_t, 6> bytes_{};
};

}  // namespace core
