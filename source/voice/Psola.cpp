#include "voice/Psola.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
void Psola::prepare (double rate)
{
    sampleRate = rate;
    maxGrain = (int) std::lround (0.03 * rate);
    int n = 1;
    while (n < 4 * maxGrain + 64)
        n <<= 1;
    bufSize = n;
    accum.assign ((size_t) bufSize, 0.0f);
    nextMark = lastPeak = -1.0;
}

void Psola::reset() noexcept
{
    std::fill (accum.begin(), accum.end(), 0.0f);
    nextMark = lastPeak = -1.0;
}

float Psola::process (History const& h, long long pos, float ratio, float period, float formant) noexcept
{
    if (accum.empty())
        return 0.0f;

    auto const ringMask = (long long) bufSize - 1;
    auto const p = (double) pos;
    if (nextMark < 0.0)
        nextMark = p;

    bool const voiced = period > 8.0f;
    float const P = voiced ? period : 0.008f * (float) sampleRate;
    float const F = std::clamp (formant, 0.6f, 1.7f);
    float const L = std::min ((float) maxGrain / (1.0f + F) - 4.0f, P);

    while (p >= nextMark - (double) L)
    {
        float const hop = voiced ? P / std::max (ratio, 0.25f) : P;
        int const half = (int) L;
        int const span = (int) (F * L);
        int radius = (int) (0.25f * P);
        if (radius < 2)
            radius = 1;
        float const gain = voiced ? std::min (hop / L, 1.0f) : 1.0f;

        // The analysis point trails the synthesis mark by maxGrain samples.
        double centre = nextMark - (double) maxGrain;

        if (voiced)
        {
            // Stay on the lattice of pitch periods through the last peak, then snap to the
            // largest sample nearby that lies wholly in the past.
            if (lastPeak > 0.0 && std::abs (centre - lastPeak) < 4.0 * (double) P)
                centre = std::round ((centre - lastPeak) / (double) P) * (double) P + lastPeak;

            auto const k0 = (long long) std::llround (centre);
            long long best = k0;
            bool found = false;
            float bestValue = 0.0f;
            for (long long k = k0 - radius; k <= k0 + radius; ++k)
            {
                if (k + span >= pos)
                    continue;
                auto const v = h.at (k);
                if (! found || v > bestValue)
                {
                    found = true;
                    bestValue = v;
                    best = k;
                }
            }
            centre = (double) best;
            lastPeak = centre;
        }

        auto const D = (long long) std::llround (nextMark);
        float const piOverL = 3.14159265358979f / L;
        for (int j = -half; j <= half; ++j)
        {
            if (D + j < pos)
                continue;
            auto const x = h.read (centre + (double) j * (double) F);
            auto const w = 0.5f + 0.5f * std::cos (piOverL * (float) j);
            accum[(size_t) ((D + j) & ringMask)] += x * w * gain;
        }

        nextMark += (double) hop;
    }

    auto& slot = accum[(size_t) (pos & ringMask)];
    auto const y = slot;
    slot = 0.0f;
    return y;
}
} // namespace tvr::dsp
