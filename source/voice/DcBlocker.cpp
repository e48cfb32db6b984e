/*
 * Computes the pole R from the corner and the rate, treating a non-positive rate as 44.1 kHz and a
 * negative corner as 0, then clears the state.
 */
#include "voice/DcBlocker.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
void DcBlocker::prepare (double sampleRate, float cornerHz) noexcept
{
    auto const rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    R = (float) std::exp (-2.0 * 3.14159265358979323846 * std::max (0.0, (double) cornerHz) / rate);
    reset();
}
} // namespace tvr::dsp
