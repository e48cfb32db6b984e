#include "voice/DualTap.h"
#include "voice/FastMath.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
void DualTap::setup (float windowSamples, float jitterAmount, int64_t seed) noexcept
{
    baseLen = lenA = lenB = windowSamples;
    jitter = jitterAmount;
    delayA = 0.0f;
    delayB = windowSamples * 0.5f;
    fromA = fromB = 0.0f;
    lockedPeriod = 0.0f;
    rng.setSeed (seed);
}

void DualTap::advance (float& d, float& len, float& from, float step, float other) noexcept
{
    d -= step;
    if (lockedPeriod > 0.0f)
    {
        // Period-locked: a tap that runs off its window restarts half a window (in whole lead
        // periods) from the other tap, its window reaching to the common edge (no delay going up,
        // a full window going down), so the two read the lead in phase and cross half a window
        // apart. With plain lengths the spacing drifts at every restart while the period moves,
        // until the taps restart together a fraction of a period apart and partly cancel.
        auto const half = std::max (1.0f, std::round (0.5f * baseLen / lockedPeriod)) * lockedPeriod;
        if (d < from)
        {
            auto const under = d - from;
            from = 0.0f;
            len = other + half;
            d = len + under;
        }
        else if (d >= from + len)
        {
            auto const over = d - (from + len);
            from = std::max (0.0f, other - half);
            len = std::max (2.0f * half - from, 1.0f);
            d = from + over;
        }
        return;
    }
    if (d < 0.0f)
    {
        len = newLength();
        d += len;
    }
    else if (d >= len)
    {
        auto const next = newLength();
        d = std::min (next - 1.0f, d - len);
        len = next;
    }
}

namespace
{
// Half of the crossfade: the two taps' sin^2 windows, normalised where they overlap little.
inline float mixTaps (float qA, float qB, float sampleA, float sampleB) noexcept
{
    auto const sA = fastSinPi01 (qA);
    auto const sB = fastSinPi01 (qB);
    auto const wA = sA * sA, wB = sB * sB;
    auto const sum = wA + wB;
    return sum <= 0.001f ? 0.0f : (wA * sampleA + wB * sampleB) / std::max (sum, 0.6f);
}
} // namespace

void DualTap::process (History const& h, int64_t start, float const* ratio, float const* extraDelay, float* out, int n) noexcept
{
    constexpr int span = 64;
    float qA[span], qB[span], tA[span], tB[span];
    int64_t iA[span], iB[span];
    float pA[4][span], pB[4][span];
    for (int o = 0; o < n; o += span)
    {
        auto const m = std::min (span, n - o);
        // The taps move sample by sample; each read position is split into a slot and a fraction
        // (floor by truncation and correction, as History::read does).
        for (int i = 0; i < m; ++i)
        {
            auto const step = ratio[o + i] - 1.0f;
            auto const base = (double) (start + o + i) - (double) extraDelay[o + i];
            advance (delayA, lenA, fromA, step, delayB);
            auto const posA = base - (double) delayA;
            advance (delayB, lenB, fromB, step, delayA);
            auto const posB = base - (double) delayB;
            auto kA = (int64_t) posA, kB = (int64_t) posB;
            kA -= (double) kA > posA ? 1 : 0;
            kB -= (double) kB > posB ? 1 : 0;
            iA[i] = kA;
            iB[i] = kB;
            tA[i] = (float) (posA - (double) kA);
            tB[i] = (float) (posB - (double) kB);
            qA[i] = (delayA - fromA) / lenA;
            qB[i] = (delayB - fromB) / lenB;
        }
        for (int i = 0; i < m; ++i)
            for (int k = 0; k < 4; ++k)
            {
                pA[k][i] = h.at (iA[i] - 1 + k);
                pB[k][i] = h.at (iB[i] - 1 + k);
            }
        for (int i = 0; i < m; ++i)
        {
            auto const xA = History::cubic (pA[0][i], pA[1][i], pA[2][i], pA[3][i], tA[i]);
            auto const xB = History::cubic (pB[0][i], pB[1][i], pB[2][i], pB[3][i], tB[i]);
            out[o + i] = mixTaps (qA[i], qB[i], xA, xB);
        }
    }
}

float DualTap::process (History const& h, double pos, float ratio, float extraDelay) noexcept
{
    auto const step = ratio - 1.0f;
    auto const base = pos - (double) extraDelay;

    advance (delayA, lenA, fromA, step, delayB);
    auto const sampleA = h.read (base - (double) delayA);
    advance (delayB, lenB, fromB, step, delayA);
    auto const sampleB = h.read (base - (double) delayB);

    return mixTaps ((delayA - fromA) / lenA, (delayB - fromB) / lenB, sampleA, sampleB);
}
} // namespace tvr::dsp
