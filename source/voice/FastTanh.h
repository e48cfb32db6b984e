#pragma once

namespace tvr::dsp
{
// tanh from Lambert's continued fraction (7th-order rational), clamped to +-1: within 1e-4 of the
// real thing everywhere (-80 dB), and several times cheaper than std::tanh in per-sample saturators.
inline float fastTanh (float x) noexcept
{
    auto const x2 = x * x;
    auto const num = x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2)));
    auto const den = 135135.0f + x2 * (62370.0f + x2 * (3150.0f + 28.0f * x2));
    auto const y = num / den;
    return y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
}
} // namespace tvr::dsp
