#pragma once

namespace tvr::dsp
{
// tanh from Lambert's continued fraction (7th-order rational), clamped to +-1: within 1e-4 of the
// real thing everywhere (-80 dB), and several times cheaper than std::tanh in per-sample saturators.
// The argument is limited to +-10 first (where tanh is 1 to float precision): beyond about 2e6 the
// seventh powers overflow and the fraction becomes inf / inf.
inline float fastTanh (float x) noexcept
{
    x = x < -10.0f ? -10.0f : (x > 10.0f ? 10.0f : x);
    auto const x2 = x * x;
    auto const num = x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2)));
    auto const den = 135135.0f + x2 * (62370.0f + x2 * (3150.0f + 28.0f * x2));
    auto const y = num / den;
    return y > 1.0f ? 1.0f : (y < -1.0f ? -1.0f : y);
}

// sin (pi x) for x in 0..1 (the half-sine crossfade windows), folded about x = 0.5 and evaluated
// by its Taylor series to the 9th power: exactly 0 at both ends, within 4e-6 in between.
inline float fastSinPi01 (float x) noexcept
{
    x = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    auto const t = 3.14159265f * (x < 0.5f ? x : 1.0f - x);
    auto const t2 = t * t;
    return t * (1.0f + t2 * (-1.0f / 6.0f + t2 * (1.0f / 120.0f + t2 * (-1.0f / 5040.0f + t2 * (1.0f / 362880.0f)))));
}

// sin (2 pi x) for a phase x in 0..1, from the half-sine above: within 4e-6, for slow LFOs.
inline float fastSinCycle (float x) noexcept
{
    return x < 0.5f ? fastSinPi01 (2.0f * x) : -fastSinPi01 (2.0f * x - 1.0f);
}
} // namespace tvr::dsp
