#pragma once

#include "voice/History.h"

#include "voice/Random.h"
#include <cstdint>

namespace tvr::dsp
{
// Two-tap delay-line pitch shifter: each tap drifts through its own sin^2-weighted window, so the
// jump of one tap always falls where the other carries the sound. Window lengths can be jittered
// per window to blur the splice rhythm.
struct DualTap
{
    // Nominal window (samples), relative jitter and generator seed; taps start half a window apart.
    void setup (float windowSamples, float jitterAmount, int64_t seed) noexcept;

    float process (History const& h, double pos, float ratio, float extraDelay) noexcept;
    // The same for n consecutive positions from start, with a ratio and a delay per sample: the
    // taps move sample by sample, then the reads, then the windows and the mix in a loop the
    // compiler vectorises. Identical to n calls of the one-sample form.
    void process (History const& h, int64_t start, float const* ratio, float const* extraDelay, float* out, int n) noexcept;

    // parameters
    float baseLen = 2000.0f;
    float jitter = 0.0f;
    float lockedPeriod = 0.0f; // samples; when set, the taps keep half a window apart in whole periods
    // state
    float delayA = 0.0f, delayB = 0.0f;
    float lenA = 2000.0f, lenB = 2000.0f;
    float fromA = 0.0f, fromB = 0.0f; // where each tap's window starts (delay, samples)
    tvr::dsp::Random rng;

private:
    float newLength() noexcept { return (1.0f + (2.0f * rng.nextFloat() - 1.0f) * jitter) * baseLen; }
    void advance (float& d, float& len, float& from, float step, float other) noexcept;
};
} // namespace tvr::dsp
