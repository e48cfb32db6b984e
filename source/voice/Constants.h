#pragma once

namespace tvr::dsp
{
// pi and 2 pi, each rounded once from long double, the values the engines were tuned with.
inline constexpr float pi = static_cast<float> (3.141592653589793238L);
inline constexpr float twoPi = static_cast<float> (2 * 3.141592653589793238L);
inline constexpr double piDouble = static_cast<double> (3.141592653589793238L);
inline constexpr double twoPiDouble = static_cast<double> (2 * 3.141592653589793238L);
} // namespace tvr::dsp
