/*
 * Look-ahead peak limiter: each input sample goes into a delay ring along with the gain it would
 * need to stay under peakCeiling. The smallest gain in the window becomes the target, which the
 * smoothed gain follows quickly downward and slowly upward. The delayed sample times that gain
 * then passes a tanh knee. prepare sets the rate-dependent sizes and should run before process.
 */
#include "OutputLimiter.h"
#include "SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
OutputLimiter::OutputLimiter()
{
    delayL.assign ((std::size_t) size, 0.0f);
    delayR.assign ((std::size_t) size, 0.0f);
    gainWindow.assign ((std::size_t) size, 1.0f);
    computeCoefficients();
}

void OutputLimiter::computeCoefficients() noexcept
{
    // The attack time constant is 0.35 of the look-ahead, so little of the step is left when the
    // loud sample reaches the output: at 48 samples, exp(-48/16.8) ≈ 0.06 remains.
    attack = (float) (1.0 - std::exp (-1.0 / (0.35 * lookahead)));
    release = (float) (1.0 - std::exp (-1.0 / (0.12 * sampleRate)));
}

void OutputLimiter::prepare (double newSampleRate, bool on)
{
    sampleRate = newSampleRate > 0 ? newSampleRate : 44100.0;
    // At 48 kHz this is 48 samples; the rings need 2·48+8 = 104, rounded up to 128.
    lookahead = std::max (8, (int) std::lround (0.001 * sampleRate));
    size = 1;
    while (size < 2 * lookahead + 8)
        size <<= 1;
    mask = size - 1;
    delayL.assign ((std::size_t) size, 0.0f);
    delayR.assign ((std::size_t) size, 0.0f);
    gainWindow.assign ((std::size_t) size, 1.0f);
    computeCoefficients();
    lookAheadOn = on;
    latency = on ? lookahead : 0;
    reset();
}

void OutputLimiter::reset() noexcept
{
    std::fill (delayL.begin(), delayL.end(), 0.0f);
    std::fill (delayR.begin(), delayR.end(), 0.0f);
    std::fill (gainWindow.begin(), gainWindow.end(), 1.0f);
    pos = 0;
    // One ring length back, so pos - lastReduced exceeds any latency and the window scan is
    // skipped until a sample goes over.
    lastReduced = -(int64_t) size;
    gain = lastGain = 1;
    reductionDb = 0;
}

bool OutputLimiter::setLookAheadOn (bool on) noexcept
{
    if (on == lookAheadOn)
        return false;
    lookAheadOn = on;
    // The rings hold at least 2·lookahead+8 samples, so reading lookahead back is valid straight
    // away.
    latency = on ? lookahead : 0;
    return true;
}

void OutputLimiter::process (float* const* out, int numOut, int n) noexcept
{
    if (n < 1 || numOut < 1)
    {
        reductionDb = 0;
        return;
    }

    auto const stereo = numOut >= 2;
    auto* left = out[0];
    auto* right = stereo ? out[1] : nullptr;
    auto* dl = delayL.data();
    auto* dr = delayR.data();
    auto* gw = gainWindow.data();
    auto const lat = latency;
    // With no delay there is nothing to hide a smoothed attack, so the gain jumps straight to the
    // target.
    auto const attackRate = lat == 0 ? 1.0f : attack;
    float deepest = 1.0f;

    for (int j = 0; j < n; ++j)
    {
        auto const xl = finiteOrZero (left[j]);
        auto const xr = stereo ? finiteOrZero (right[j]) : 0.0f;
        auto const p = stereo ? std::max (std::abs (xl), std::abs (xr)) : std::abs (xl);

        auto const w = (std::size_t) (pos & mask);
        dl[w] = xl;
        dr[w] = xr;
        // A peak of 1.86 asks for 0.93 / 1.86 = 0.5.
        gw[w] = p > peakCeiling ? peakCeiling / p : 1.0f;
        if (p > peakCeiling)
            lastReduced = pos;

        // The smallest gain any sample in the look-ahead window asks for; when no sample in the
        // window went over the ceiling every entry is 1, so the scan is skipped.
        float target = 1.0f;
        if (pos - lastReduced <= lat)
            for (int back = 0; back <= lat; ++back)
                target = std::min (target, gw[(std::size_t) ((pos - back) & mask)]);

        gain += (target - gain) * (gain > target ? attackRate : release);
        lastGain = gain;
        deepest = std::min (deepest, gain);

        // The read lags the write by lat, so with zero latency the current sample comes out.
        auto const r = (std::size_t) ((pos - lat) & mask);
        auto const ceil = [] (float y) noexcept {
            auto const a = std::abs (y);
            if (a <= kneeStart)
                return y;
            auto const shaped = std::min (outputCeiling, kneeStart + kneeRange * std::tanh ((a - kneeStart) / kneeRange));
            return y < 0 ? -shaped : shaped;
        };
        left[j] = ceil (dl[r] * gain);
        if (stereo)
            right[j] = ceil (dr[r] * gain);
        ++pos;
    }

    // A deepest gain of 0.5 reports 6.02 dB; the result is capped at 100 dB.
    reductionDb = deepest > 0 ? std::max (0.0f, -std::max (20.0f * std::log10 (deepest), -100.0f)) : 100.0f;
}
} // namespace tvr::dsp
