#pragma once

#include "voice/Biquad.h"
#include "SampleGuard.h"

namespace tvr::dsp
{
// Side chain of the "S-Guard": watches the share of the lead's power above 5 kHz and turns it
// into an envelope 0..1 that is 0 below a 45 % share and 1 from 75 % up (2 ms attack, 60 ms
// release). The final mix turns the envelope into a gain on the voices.
class SibilanceGuard
{
public:
    // Designs the 5 kHz high-pass and the envelope times and clears the power followers and the
    // envelope. The high-pass state carries on.
    void prepare (double sampleRate) noexcept;

    // Clears every state including the high-pass.
    void reset() noexcept;

    // One lead sample; returns the envelope.
    float process (float lead) noexcept
    {
        auto const x = finiteOrZero (lead);
        auto const h = sideChain.process (x);
        hfPower += (h * h - hfPower) * 0.004f;
        fullPower += (x * x - fullPower) * 0.004f;

        float s = 0;
        if (fullPower > 1e-6f)
        {
            s = (hfPower / fullPower - 0.45f) / 0.3f;
            s = s < 0 ? 0 : (s > 1 ? 1 : s);
        }
        auto const r = s > envelope ? attack : release;
        envelope += (1.0f - r) * (s - envelope);
        return envelope;
    }

    // Gain for the voices at the current envelope, "S-Guard" amount sg 0..1.
    float gainFor (float sg) const noexcept { return 1.0f - 0.9f * sg * envelope; }

    // Coefficients.
    float attack = 0, release = 0;

    // State.
    Biquad sideChain;
    float hfPower = 0, fullPower = 0;
    float envelope = 0;
};
} // namespace tvr::dsp
