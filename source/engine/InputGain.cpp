/*
 * Measures each chunk's trimmed RMS and smooths it with a 0.3 s one-pole. It steers an auto-gain
 * correction toward a -20 dB level, within ±12 dB, and scales the lead in place by trim plus
 * correction. It returns that total gain in dB.
 */
#include "InputGain.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
void InputGain::prepare (double sampleRate) noexcept
{
    rate = sampleRate;
    followerPole = std::exp (-1.0 / (0.3 * rate));
    reset();
}

void InputGain::reset() noexcept
{
    agcFollower = 0.0f;
    agcDb = 0.0f;
}

float InputGain::process (float* lead, int n, float trimDb, bool autoGain) noexcept
{
    // m keeps the division defined, so an empty chunk measures an RMS of 0.
    auto const m = std::max (n, 1);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) lead[i] * lead[i];
    auto const rms = (float) (std::sqrt (sum / m) * std::pow (10.0, trimDb / 20.0));

    // The one-pole advanced by n samples at once.
    agcFollower += (float) (1.0 - std::pow (followerPole, n)) * (rms - agcFollower);

    if (autoGain && agcFollower > 0.003f)
    {
        auto const level = agcFollower > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (agcFollower)) : -100.0f;
        // For example, a follower at 0.01 (-40 dB) aims for +20 dB, which is clamped to +12.
        auto const target = std::clamp (-level - 20.0f, -12.0f, 12.0f);
        agcDb += (float) (1.0 - std::exp (-n / (1.5 * rate))) * (target - agcDb);
    }
    else if (! autoGain)
    {
        // This decays per chunk rather than per second, so the fade speed depends on chunk length.
        agcDb *= 0.9f;
    }
    // else: switched on but too quiet to judge, so the correction holds.

    auto const g = std::pow (10.0f, (trimDb + agcDb) / 20.0f);
    if (n >= 1 && std::abs (g - 1.0f) > 0.0001f)
        for (int i = 0; i < n; ++i)
            lead[i] *= g;
    return trimDb + agcDb;
}
} // namespace tvr::dsp
