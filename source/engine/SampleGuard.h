#pragma once

#include <cstdint>
#include <cstring>

namespace tvr::dsp
{
// Replaces NaN and +-Inf by 0. Recursive filters and delay rings keep a single bad sample
// forever, so every stage that holds state screens what it takes in. Tests the exponent bits,
// which stays correct even if a build turns on finite-math optimisations.
inline float finiteOrZero (float x) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) == 0x7f800000u ? 0.0f : x;
}
} // namespace tvr::dsp
