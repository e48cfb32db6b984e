#include "voice/DualTap.h"
#include "voice/FastMath.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
void DualTap::setup (float windowSamples, float jitterAmount, juce::int64 seed) noexcept
{
    baseLen = lenA = lenB = windowSamples;
    jitter = jitterAmount;
    delayA = 0.0f;
    delayB = windowSamples * 0.5f;
    rng.setSeed (seed);
}

void DualTap::advance (float& d, float& len, float step) noexcept
{
    d -= step;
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

float DualTap::process (History const& h, double pos, float ratio, float extraDelay) noexcept
{
    auto const step = ratio - 1.0f;
    auto const base = pos - (double) extraDelay;

    advance (delayA, lenA, step);
    auto const sampleA = h.read (base - (double) delayA);
    advance (delayB, lenB, step);
    auto const sampleB = h.read (base - (double) delayB);

    auto const sA = fastSinPi01 (delayA / lenA);
    auto const sB = fastSinPi01 (delayB / lenB);
    auto const wA = sA * sA, wB = sB * sB;
    auto const sum = wA + wB;
    if (sum <= 0.001f)
        return 0.0f;
    return (wA * sampleA + wB * sampleB) / std::max (sum, 0.6f);
}
} // namespace tvr::dsp
