#include "TapeTransport.h"
#include "SampleGuard.h"

#include <algorithm>
#include <cmath>

namespace tvr::dsp
{
void TapeTransport::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0 ? newSampleRate : 44100.0;
    auto const wanted = std::max (64, (int) (0.02 * sampleRate));
    auto const size = (int) juce::nextPowerOfTwo (wanted);
    historyL.assign ((std::size_t) size, 0.0f);
    historyR.assign ((std::size_t) size, 0.0f);
    mask = size - 1;
    reset();
}

void TapeTransport::reset() noexcept
{
    std::fill (historyL.begin(), historyL.end(), 0.0f);
    std::fill (historyR.begin(), historyR.end(), 0.0f);
    writePos = 0;
    wowPhase = flutterPhase = 0;
    rng.setSeed (driftSeed);
}

// Catmull-Rom read between the samples at floor(position) and the one after.
float TapeTransport::readAt (std::vector<float> const& h, double position) const noexcept
{
    auto const i = (int64_t) std::floor (position);
    auto const f = (float) (position - (double) i);
    auto const* d = h.data();
    auto const x0 = d[(i - 1) & mask], x1 = d[i & mask], x2 = d[(i + 1) & mask], x3 = d[(i + 2) & mask];
    return x1 + f * (0.5f * (x2 - x0) + f * (x0 - 2.5f * x1 + 2.0f * x2 - 0.5f * x3
                                            + f * (0.5f * (x3 - x0) + 1.5f * (x1 - x2))));
}

void TapeTransport::process (float* left, float* right, int n, float tape) noexcept
{
    if (n < 1 || historyL.empty())
        return;

    constexpr float twoPi = 6.28318530717958647692f;
    auto const sr = (float) sampleRate;
    auto const wowInc = 0.5f / sr;
    auto const flutterInc = 6.3f / sr;
    auto const baseDelay = 0.003 * sampleRate;
    auto const depth = std::clamp (tape, 0.0f, 1.0f) * sr;

    for (int j = 0; j < n; ++j)
    {
        historyL[(std::size_t) (writePos & mask)] = finiteOrZero (left[j]);
        historyR[(std::size_t) (writePos & mask)] = finiteOrZero (right[j]);
        auto const newest = writePos;
        ++writePos;

        wowPhase += wowInc;
        if (wowPhase >= 1.0f)
            wowPhase -= 1.0f;
        flutterPhase += flutterInc;
        if (flutterPhase >= 1.0f)
            flutterPhase -= 1.0f;
        auto const w = 0.00016f * std::sin (twoPi * wowPhase) + 0.000014f * std::sin (twoPi * flutterPhase);

        // Drift: straight-ish glides towards a random target, one segment every 0.6 to 1.8 s.
        if (driftCountdown < 2)
        {
            auto const u1 = rng.nextFloat();
            auto const len = (int) ((0.6f + 1.2f * u1) * sr);
            driftTarget = 2.0f * rng.nextFloat() - 1.0f;
            driftStep = len < 2 ? 1.0f : 1.0f / (float) len;
            driftCountdown = len;
        }
        else
        {
            --driftCountdown;
        }
        drift += 2.0f * (driftTarget - drift) * driftStep;

        auto const delay = (double) ((0.00005f * drift + w) * depth) + baseDelay;
        auto const position = (double) newest - delay;
        left[j] = readAt (historyL, position);
        right[j] = readAt (historyR, position);
    }
}
} // namespace tvr::dsp
