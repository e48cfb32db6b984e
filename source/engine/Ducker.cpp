/*
 * Turns the sample rate into envelope and smoothing coefficients; a non-positive rate is treated
 * as 44.1 kHz.
 */
#include "Ducker.h"

namespace tvr::dsp
{
void Ducker::prepare (double sampleRate) noexcept
{
    if (sampleRate <= 0)
        sampleRate = 44100.0;
    smoothing = (float) (1.0 - std::exp (-1.0 / (0.03 * sampleRate)));
    // Both fast coefficients are kept as decay factors because process applies them as (1 - r).
    fastAttack = (float) std::exp (-1.0 / (0.004 * sampleRate));
    fastRelease = (float) std::exp (-1.0 / (0.12 * sampleRate));
    slowCoef = (float) (1.0 - std::exp (-1.0 / (0.25 * sampleRate)));
    reset();
}

void Ducker::reset() noexcept
{
    fast = slow = 0;
    gain = 1;
}
} // namespace tvr::dsp
