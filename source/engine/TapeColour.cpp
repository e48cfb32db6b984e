/*
 * Adds tape colour in place to the first one or two output channels; any others are left
 * untouched. Each channel gets a tanh soft clip, an 80 Hz peak boost, a one-pole roll-off and
 * optional random hiss, all scaled by the Tape amount. Filter state is kept per channel, and the
 * filters are redesigned only on a real change.
 */
#include "TapeColour.h"
#include "voice/FastMath.h"
#include "SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
void TapeColour::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0 ? newSampleRate : 44100.0;
    reset();
}

void TapeColour::reset() noexcept
{
    bumpL.reset();
    bumpR.reset();
    rollOffL = rollOffR = 0;
    // -1 forces a redesign on the next active call.
    lastTape = -1;
}

void TapeColour::process (float* const* out, int numOut, int n, float tape, bool hiss) noexcept
{
    // The negated comparison also skips a NaN tape value.
    if (! (tape > activeAbove) || n < 1 || numOut < 1)
        return;

    // Filters are redesigned only when "Tape" has really moved.
    if (std::abs (tape - lastTape) > 0.002f)
    {
        lastTape = tape;
        // Capped at 0.45 × rate so the peak stays under Nyquist.
        auto const bumpHz = (float) std::min (0.45 * sampleRate, 80.0);
        bumpL.set (sampleRate, Biquad::peak, bumpHz, 0.8f, 1.6f * tape);
        bumpR.set (sampleRate, Biquad::peak, bumpHz, 0.8f, 1.6f * tape);
        // The cutoff falls from 20 kHz at tape 0 to 12 kHz at tape 1, kept under 0.49 × rate. 12
        // kHz at 44.1 kHz gives a coefficient of about 0.819.
        auto const fc = std::clamp (20000.0 - 8000.0 * tape, 1.0, 0.49 * sampleRate);
        rollOffCoef = (float) (1.0 - std::exp (-6.28318530717958647692 * fc / sampleRate));
    }

    // The hiss spans ±0.00003 × tape around zero.
    auto const hissLevel = hiss ? 0.00006f * tape : 0.0f;
    // Dividing by the drive after tanh keeps small signals at unity gain while squashing peaks;
    // tape 1 gives k 2.6.
    auto const k = 1.0f + 1.6f * tape;
    auto const invK = 1.0f / k;
    auto const stereo = numOut >= 2;
    auto* left = out[0];
    auto* right = stereo ? out[1] : nullptr;

    for (int j = 0; j < n; ++j)
    {
        {
            auto v = fastTanh (k * finiteOrZero (left[j])) * invK;
            // A random value is drawn every sample even when hiss is off, where the zero hissLevel
            // cancels it.
            auto const u = hissRng.nextFloat();
            v = bumpL.process (v);
            rollOffL += (v - rollOffL) * rollOffCoef;
            left[j] = rollOffL + (u - 0.5f) * hissLevel;
        }
        if (stereo)
        {
            auto v = fastTanh (k * finiteOrZero (right[j])) * invK;
            auto const u = hissRng.nextFloat();
            v = bumpR.process (v);
            rollOffR += (v - rollOffR) * rollOffCoef;
            right[j] = rollOffR + (u - 0.5f) * hissLevel;
        }
    }
}
} // namespace tvr::dsp
