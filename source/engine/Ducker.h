#pragma once

#include "SampleGuard.h"

#include <cmath>

namespace tvr::dsp
{
// Ducks the voices under the lead's attacks: a fast envelope (4 ms attack, 120 ms release) is
// compared with a quarter-second average, and while the lead rises clearly above its own
// average the voice gain is pulled down by up to 0.85 x "Duck", smoothed over 30 ms.
class Ducker
{
public:
    // Envelope coefficients; clears the envelopes and sets the gain to 1.
    void prepare (double sampleRate) noexcept;
    void reset() noexcept;

    // One lead sample with "Duck" amount du 0..1; returns the smoothed voice gain.
    float process (float lead, float du) noexcept
    {
        auto const v = std::abs (finiteOrZero (lead));
        auto const r = v > fast ? fastAttack : fastRelease;
        fast += (1.0f - r) * (v - fast);
        slow += (v - slow) * slowCoef;

        auto z = (fast - 1.3f * slow) / (slow + 0.01f);
        z = z < 0 ? 0 : (z > 1 ? 1 : z);
        gain += ((1.0f - 0.85f * du * z) - gain) * smoothing;
        return gain;
    }

    // Coefficients.
    float smoothing = 0, fastAttack = 0, fastRelease = 0, slowCoef = 0;

    // State.
    float fast = 0, slow = 0, gain = 1;
};
} // namespace tvr::dsp
