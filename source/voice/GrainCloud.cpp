#include "voice/GrainCloud.h"
#include "voice/FastMath.h"
#include "voice/Constants.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
void GrainCloud::reset() noexcept
{
    for (auto& g : grains)
        g.active = false;
    countdown = 0.0f;
}

void GrainCloud::spawn (long long pos, float ratio, float extraDelay) noexcept
{
    auto const sr = (float) sampleRate;
    countdown = sr / (60.0f + 50.0f * rng.nextFloat());

    auto free = std::find_if (grains.begin(), grains.end(), [] (Grain const& g) { return ! g.active; });
    if (free == grains.end())
        return;

    auto& g = *free;
    g.length = (0.018f + 0.016f * rng.nextFloat()) * sr;
    g.rate = ratio * std::exp2 ((2.0f * rng.nextFloat() - 1.0f) * 0.09f / 12.0f);
    // Start far enough back that a fast grain never overtakes the newest sample.
    g.readPos = (double) pos - (double) extraDelay - (double) std::max (0.0f, (g.rate - 1.0f) * g.length)
                - 0.006 * (double) sr * (double) rng.nextFloat();
    g.age = 0.0f;
    auto const theta = ((2.0f * rng.nextFloat() - 1.0f) * 0.8f + 1.0f) * tvr::dsp::pi / 4.0f;
    g.gainL = std::cos (theta);
    g.gainR = std::sin (theta);
    g.last = 0.0f;
    g.active = true;
}

void GrainCloud::process (History const& h, long long pos, float ratio, float extraDelay, float& outL, float& outR) noexcept
{
    countdown -= 1.0f;
    if (countdown <= 0.0f)
        spawn (pos, ratio, extraDelay);

    float sumL = 0.0f, sumR = 0.0f;
    for (auto& g : grains)
    {
        if (! g.active)
            continue;
        auto const phi = g.age / g.length;
        // Hann window 0.5 - 0.5 cos (2 pi phi), written as sin^2 (pi phi) from the polynomial
        // sine: within 1e-5 of the library's value, no library call.
        auto const half = fastSinPi01 (phi);
        auto const w = half * half;
        auto const x = h.read (g.readPos);
        // A brightening that fades out over the grain.
        auto const y = (x + (x - g.last) * 1.6f * (1.0f - phi)) * w;
        g.last = x;
        g.readPos += (double) g.rate;
        g.age += 1.0f;
        if (g.age >= g.length)
            g.active = false;
        sumL += y * g.gainL;
        sumR += y * g.gainR;
    }
    outL = 0.62f * sumL;
    outR = 0.62f * sumR;
}
} // namespace tvr::dsp
