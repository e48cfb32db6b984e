/*
 * Pitch-shifts by moving a delay tap ratio minus one samples per sample; leaving the window makes
 * it jump one window and crossfade from the old tap.
 */
#include "voice/Splicer.h"

namespace tvr::dsp
{
void Splicer::setup (float windowSamples, int fadeSamples) noexcept
{
    spliceLen = windowSamples;
    fadeLen = fadeSamples;
    reset();
}

void Splicer::reset() noexcept
{
    delay = spliceLen * 0.5f;
    oldDelay = 0.0f;
    fadeRemaining = 0;
}

float Splicer::process (History const& h, double pos, float ratio, float extraDelay) noexcept
{
    // At ratio 1.5 the delay shrinks 0.5 each sample, reading the history faster.
    auto const step = ratio - 1.0f;
    delay -= step;
    if (fadeRemaining > 0)
        oldDelay -= step;

    if (delay < 0.0f)
    {
        oldDelay = delay;
        fadeRemaining = fadeLen;
        delay += spliceLen;
    }
    else if (delay >= spliceLen)
    {
        oldDelay = delay;
        fadeRemaining = fadeLen;
        delay -= spliceLen;
    }

    auto const base = pos - (double) extraDelay;
    auto y = h.read (base - (double) delay);
    if (fadeRemaining > 0)
    {
        // w runs from 1 down to 1/fadeLen, fading the old tap out linearly.
        auto const w = (float) fadeRemaining / (float) fadeLen;
        y = y * (1.0f - w) + w * h.read (base - (double) oldDelay);
        --fadeRemaining;
    }
    return y;
}
} // namespace tvr::dsp
