/*
 * Sets up and clears the sibilance side chain: the 5 kHz high-pass and the one-pole attack and
 * release coefficients used by the per-sample envelope.
 */
#include "SibilanceGuard.h"

#include <cmath>

namespace tvr::dsp
{
void SibilanceGuard::prepare (double sampleRate) noexcept
{
    if (sampleRate <= 0)
        sampleRate = 44100.0;
    sideChain.set (sampleRate, Biquad::highPass, 5000.0f, 0.7f, 0.0f);
    // At 44.1 kHz attack ≈ 0.9887 and release ≈ 0.99962.
    attack = (float) std::exp (-1.0 / (0.002 * sampleRate));
    release = (float) std::exp (-1.0 / (0.06 * sampleRate));
    hfPower = fullPower = envelope = 0;
}

void SibilanceGuard::reset() noexcept
{
    sideChain.reset();
    hfPower = fullPower = envelope = 0;
}
} // namespace tvr::dsp
