/*
 * Runs a three-tap chorus on the voice bus. Each sample the two channels are averaged into one
 * history, and two phases advance at 0.63 and 5.8 Hz. Three taps, a third of a cycle apart, read
 * the history through a swinging delay and a one-pole low-pass, then mix back as a wide pair.
 */
#include "Ensemble.h"
#include "OnePole.h"
#include "voice/Constants.h"

#include <cmath>

namespace tvr::dsp
{
void Ensemble::prepare (double sampleRate)
{
    sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    // At least 50 ms and 64 samples, so the deepest tap (9 + 5 + 0.4 = 14.4 ms) stays inside the
    // history.
    history.prepare (std::max (64, (int) (0.05 * sr)));
    lowPassCoeff = onePoleCoeff (sr, 6500.0);
    reset();
}

void Ensemble::reset() noexcept
{
    history.reset();
    p1 = p2 = 0.0;
    low.fill (0.0f);
}

void Ensemble::clearOnEngineChange() noexcept
{
    history.reset();
    low.fill (0.0f);
    // p1 is left running, so the slow sweep carries on across engine changes.
    p2 = 0.0;
}

void Ensemble::process (float* busL, float* busR, int n) noexcept
{
    for (int j = 0; j < n; ++j)
    {
        auto x = 0.5f * (busL[j] + busR[j]);
        if (hiss)
            x += (rng.nextFloat() - 0.5f) * 0.0008f;
        history.push (x);

        p1 += 0.63 / sr;
        p2 += 5.8 / sr;
        p1 -= std::floor (p1);
        p2 -= std::floor (p2);

        std::array<float, 3> tap {};
        auto const newest = (double) (history.writePos - 1);
        for (int t = 0; t < 3; ++t)
        {
            auto const o = t / 3.0;
            auto const delay = 0.009 + 0.005 * std::sin (twoPiDouble * (p1 + o)) + 0.0004 * std::sin (twoPiDouble * (p2 + o));
            auto const v = readLinear (history, newest - delay * sr);
            low[(size_t) t] += (v - low[(size_t) t]) * lowPassCoeff;
            tap[(size_t) t] = low[(size_t) t];
        }
        busL[j] = 0.55f * busL[j] + 0.95f * (tap[0] - 0.35f * tap[1]);
        busR[j] = 0.55f * busR[j] + 0.95f * (0.35f * tap[1] + tap[2]);
    }
}
} // namespace tvr::dsp
