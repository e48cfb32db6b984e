#pragma once

#include <type_traits>

namespace tvr::dsp
{
// Four lanes of an SSE register (GCC's vector extension), for loops written four at a time.
using Vec4 = float __attribute__ ((vector_size (16)));
using Vec4i = int __attribute__ ((vector_size (16)));

namespace lanes
{
template <typename I, typename F> inline I toInt (F v) noexcept
{
    if constexpr (std::is_same_v<F, float>) return (int) v;
    else return __builtin_convertvector (v, Vec4i);
}
template <typename F, typename I> inline F toFloat (I v) noexcept
{
    if constexpr (std::is_same_v<I, int>) return (float) v;
    else return __builtin_convertvector (v, Vec4);
}
template <typename M, typename F> inline F select (M m, F a, F b) noexcept { return m ? a : b; }
} // namespace lanes

// Sine and cosine together: Cody-Waite reduction to a quarter turn, then Taylor polynomials
// (error below 4e-7 on the reduced range), for |x| up to about 1e5. Written once for one float
// (F = float, I = int) and for four lanes (Vec4, Vec4i), which give the same value lane by lane.
template <typename F, typename I>
inline void sinCos (F x, F& s, F& c) noexcept
{
    using lanes::select;
    auto const scaled = x * 0.636619772f;
    auto const qi = lanes::toInt<I> (scaled + select (scaled >= 0.0f, F {} + 0.5f, F {} - 0.5f)); // rounding, no libm call
    auto const q = lanes::toFloat<F> (qi);
    auto r = x - q * 1.5703125f;
    r -= q * 4.837512969970703125e-4f;
    r -= q * 7.54978995489188216e-8f;
    auto const r2 = r * r;
    auto const sr = r * (1.0f + r2 * (-1.0f / 6 + r2 * (1.0f / 120 + r2 * (-1.0f / 5040 + r2 * (1.0f / 362880)))));
    auto const cr = 1.0f + r2 * (-0.5f + r2 * (1.0f / 24 + r2 * (-1.0f / 720 + r2 * (1.0f / 40320))));
    // Quadrant without branches (they mispredict on every other call).
    auto const swap = (qi & 1) != 0;
    auto const s0 = select (swap, cr, sr);
    auto const c0 = select (swap, sr, cr);
    s = select ((qi & 2) != 0, -s0, s0);
    c = select (((qi + 1) & 2) != 0, -c0, c0);
}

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
