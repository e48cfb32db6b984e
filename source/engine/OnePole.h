#pragma once

#include "voice/Constants.h"
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tvr::dsp
{
// Coefficient of a one-pole low-pass, 1 - exp(-2 pi fc / rate), with fc capped at 0.49 x rate.
inline float onePoleCoeff (double rate, double fc) noexcept
{
    return (float) (1.0 - std::exp (-2.0 * tvr::dsp::piDouble * std::min (0.49 * rate, fc) / rate));
}

// Linear interpolation in a power-of-two ring (History) at a fractional absolute position.
template <typename Ring>
float readLinear (Ring const& h, double p) noexcept
{
    // Floor by truncation and correction: std::floor is a library call on baseline x86-64.
    auto i = (int64_t) p;
    if ((double) i > p)
        --i;
    auto const t = (float) (p - (double) i);
    auto const a = h.at (i);
    return a + (h.at (i + 1) - a) * t;
}
} // namespace tvr::dsp
