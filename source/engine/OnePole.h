#pragma once

#include <juce_core/juce_core.h>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tvr::dsp
{
// Coefficient of a one-pole low-pass, 1 - exp(-2 pi fc / rate), with fc capped at 0.49 x rate.
inline float onePoleCoeff (double rate, double fc) noexcept
{
    return (float) (1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * std::min (0.49 * rate, fc) / rate));
}

// Linear interpolation in a power-of-two ring (History) at a fractional absolute position.
template <typename Ring>
float readLinear (Ring const& h, double p) noexcept
{
    auto const fi = std::floor (p);
    auto const i = (int64_t) fi;
    auto const t = (float) (p - fi);
    auto const a = h.at (i);
    return a + (h.at (i + 1) - a) * t;
}
} // namespace tvr::dsp
