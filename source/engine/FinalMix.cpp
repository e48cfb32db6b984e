/*
 * Mixes the voice bus and the dry lead into the outputs sample by sample. The sibilance guard and
 * ducker run on the lead to set the bus gain, and the chunk's readings are published at the end.
 * prepare and reset forward to both side chains; reset also zeroes the readings.
 */
#include "FinalMix.h"

#include <algorithm>

namespace tvr::dsp
{
void FinalMix::prepare (double sampleRate) noexcept
{
    sibilanceGuard.prepare (sampleRate);
    ducker.prepare (sampleRate);
}

void FinalMix::reset() noexcept
{
    sibilanceGuard.reset();
    ducker.reset();
    duckDepth = sibilance = leadPeak = 0;
}

float FinalMix::sideWidth (int stereo) noexcept
{
    // Out-of-range indices clamp, so -1 is treated as wide and 5 as mono-safe.
    switch (std::clamp (stereo, 0, 2))
    {
        case narrow:   return 0.55f;
        case monoSafe: return 0.2f;
        default:       return 1.0f;
    }
}

void FinalMix::process (float const* lead, float const* voiceL, float const* voiceR,
                        float const* dryL, float const* dryR,
                        float* const* out, int numOut, int n, Settings const& s) noexcept
{
    auto const sw = sideWidth (s.stereo);
    auto const lv = s.lead;
    auto const G = s.voiceBusGain;
    auto const sg = s.sGuard;
    auto const du = s.duck;

    float maxSib = 0, maxLead = 0, gainSum = 0;

    for (int j = 0; j < n; ++j)
    {
        auto const x = finiteOrZero (lead[j]);
        auto const sibEnv = sibilanceGuard.process (x);
        auto const duckGain = ducker.process (x, du);
        // With "S-Guard" at 1 and an envelope of 1, the bus drops to 0.1 of its level.
        auto const sgGain = 1.0f - 0.9f * sg * sibEnv;

        auto const g = G * duckGain * sgGain;
        auto l = finiteOrZero (voiceL[j]) * g;
        auto r = finiteOrZero (voiceR[j]) * g;
        // Mid/side processing only scales the side, so a width of 1 skips it and leaves the bus
        // unchanged.
        if (sw < 1.0f)
        {
            auto const m = (l + r) * 0.5f;
            auto const side = (l - r) * 0.5f * sw;
            l = m + side;
            r = m - side;
        }

        // Both dry samples are read before either output sample is written (channels may alias).
        auto const dl = finiteOrZero (dryL[j]);
        auto const dr = finiteOrZero (dryR[j]);
        if (numOut >= 2)
        {
            out[0][j] = dl * lv + l;
            out[1][j] = dr * lv + r;
        }
        else if (numOut == 1)
        {
            out[0][j] = (dl + dr) * 0.5f * lv + (l + r) * 0.5f;
        }

        maxSib = std::max (maxSib, sibEnv);
        maxLead = std::max (maxLead, x < 0 ? -x : x);
        gainSum += duckGain;
    }

    // The mean ducking gain over the chunk, kept to 0..1; an empty chunk reads as no ducking.
    duckDepth = n >= 1 ? std::clamp (1.0f - gainSum / (float) n, 0.0f, 1.0f) : 0.0f;
    sibilance = maxSib * sg;
    // The peak decays once per chunk, not per sample: a peak of 1 followed by silence reads 0.9,
    // then 0.81.
    leadPeak = std::max (0.9f * leadPeak, maxLead);
}
} // namespace tvr::dsp
