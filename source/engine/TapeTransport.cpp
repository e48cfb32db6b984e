/*
 * Delays the voice bus with a modulated Catmull-Rom read, so the pitch wavers like tape. prepare
 * sizes the histories and must run before process. reset restores the LFO phases and the drift
 * seed, so the same run of segments follows. Each sample is written first, then read back behind
 * its own write position.
 */
#include "TapeTransport.h"
#include "voice/FastMath.h"
#include "SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
void TapeTransport::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0 ? newSampleRate : 44100.0;
    // At 48 kHz this gives 960 slots. The deepest read is 144 samples plus about 11 of modulation
    // at "Tape" 1, so it stays well inside.
    auto const slots = std::max (64, (int) (0.02 * sampleRate));
    historyL.prepare (slots);
    historyR.prepare (slots);
    reset();
}

void TapeTransport::reset() noexcept
{
    historyL.reset();
    historyR.reset();
    wowPhase = flutterPhase = 0;
    rng.setSeed (driftSeed);
}

void TapeTransport::process (float* left, float* right, int n, float tape) noexcept
{
    if (n < 1)
        return;

    auto const sr = (float) sampleRate;
    auto const wowInc = 0.5f / sr;
    auto const flutterInc = 6.3f / sr;
    auto const baseDelay = 0.003 * sampleRate;
    auto const depth = std::clamp (tape, 0.0f, 1.0f) * sr;

    for (int j = 0; j < n; ++j)
    {
        auto const newest = historyL.writePos;
        historyL.push (finiteOrZero (left[j]));
        historyR.push (finiteOrZero (right[j]));

        wowPhase += wowInc;
        if (wowPhase >= 1.0f)
            wowPhase -= 1.0f;
        flutterPhase += flutterInc;
        if (flutterPhase >= 1.0f)
            flutterPhase -= 1.0f;
        auto const w = 0.00016f * fastSinCycle (wowPhase) + 0.000014f * fastSinCycle (flutterPhase);

        // Drift: straight-ish glides towards a random target, one segment every 0.6 to 1.8 s.
        if (driftCountdown < 2)
        {
            auto const u1 = rng.nextFloat();
            // At 48 kHz a segment lasts 28800 to 86400 samples.
            auto const len = (int) ((0.6f + 1.2f * u1) * sr);
            driftTarget = 2.0f * rng.nextFloat() - 1.0f;
            driftStep = len < 2 ? 1.0f : 1.0f / (float) len;
            driftCountdown = len;
        }
        else
        {
            --driftCountdown;
        }
        // Each step closes 2/len of the remaining gap, so drift reaches about 86% of the way to
        // the target by the segment's end.
        drift += 2.0f * (driftTarget - drift) * driftStep;

        auto const delay = (double) ((0.00005f * drift + w) * depth) + baseDelay;
        // Catmull-Rom read behind the sample just written.
        auto const position = (double) newest - delay;
        // Both sides read at one position: the floor and the fraction are shared.
        auto k = (int64_t) position;
        // The cast truncates toward zero, so a negative position is floored by hand: -2.3 gives k
        // -3 and t 0.7.
        if ((double) k > position)
            --k;
        auto const t = (float) (position - (double) k);
        left[j] = historyL.interpolate (k, t);
        right[j] = historyR.interpolate (k, t);
    }
}
} // namespace tvr::dsp
