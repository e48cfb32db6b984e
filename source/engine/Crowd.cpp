#include "Crowd.h"
#include "Encore.h"
#include "OnePole.h"
#include "voice/Random.h"
#include "voice/Constants.h"

#include <cmath>

namespace tvr::dsp
{
void Crowd::prepare (double sampleRate)
{
    sr = sampleRate > 0.0 ? sampleRate : 44100.0;
    historyL.prepare (std::max (64, (int) (0.2 * sr)));
    historyR.prepare (std::max (64, (int) (0.2 * sr)));
    lowPassCoeff = onePoleCoeff (sr, 7000.0);
    sumL.assign (512, 0.0f);
    sumR.assign (512, 0.0f);
    work.phase.assign (512, 0.0f);
    work.fraction.assign (512, 0.0f);
    work.slot.assign (512, 0);
    reset();
}

void Crowd::reset() noexcept
{
    historyL.reset();
    historyR.reset();
    lowL = lowR = 0.0f;
}

void Crowd::reseed (int seed) noexcept
{
    tvr::dsp::Random r (seed);
    for (int i = 0; i < maxMembers; ++i)
    {
        auto& m = members[(size_t) i];
        m.baseDelayMs = 11.0f + 2.6f * (float) i + 4.0f * r.nextFloat();
        m.rateHz = 0.03f + 0.22f * r.nextFloat();
        m.phase = r.nextFloat();
        m.depthMs = 3.0f + 9.0f * r.nextFloat();
        // Members alternate sides, each 0.55..1 of the way towards its side.
        auto g = 0.55f + 0.45f * r.nextFloat();
        if (i % 2 == 0)
            g = -g;
        m.left = g < 0.0f;
        auto const theta = (g + 1.0f) * pi / 4.0f;
        m.gainL = std::cos (theta);
        m.gainR = std::sin (theta);
    }
}

Crowd::Size Crowd::size (float crowdParam, int encore) noexcept
{
    Size s;
    s.t = std::clamp (crowdParam - 6.0f + Encore::crowdExtra (encore), 0.0f, (float) maxMembers);
    s.count = std::min (maxMembers, (int) std::ceil (s.t - 0.0001f));
    s.count = std::max (0, s.count);
    s.lastGain = std::clamp (s.t - (float) (s.count - 1), 0.0f, 1.0f);
    s.outputGain = 0.7f / std::pow (std::max (s.t, 1.0f), 0.28f);
    return s;
}

void Crowd::process (float* busL, float* busR, int n, float crowdParam, int encore) noexcept
{
    auto const s = size (crowdParam, encore);
    auto const msToSamples = (float) (0.001 * sr);
    auto const invSr = (float) (1.0 / sr);

    // Every read is at least one sample behind the sample it is for, and the rings hold far more
    // than the longest delay plus a chunk, so the whole chunk can be appended first and each
    // member then run over the chunk on its own (the sums per sample keep the member order).
    auto const first = historyL.writePos;
    historyL.append (busL, n);
    historyR.append (busR, n);
    if (s.count < 1)
        return;

    n = std::min (n, (int) sumL.size());
    std::fill (sumL.begin(), sumL.begin() + n, 0.0f);
    std::fill (sumR.begin(), sumR.begin() + n, 0.0f);
    auto const mask = (int) historyL.mask; // both rings have the same size
    auto const firstSlot = (int) (first & historyL.mask);
    auto* phases = work.phase.data();
    auto* fractions = work.fraction.data();
    auto* slots = work.slot.data();
    for (int i = 0; i < s.count; ++i)
    {
        auto& m = members[(size_t) i];
        auto const* ring = (m.left ? historyL : historyR).data.data();
        auto const g = i == s.count - 1 ? s.lastGain : 1.0f;
        auto const gl = g * m.gainL, gr = g * m.gainR;
        auto const inc = m.rateHz * invSr, base = m.baseDelayMs, depth = m.depthMs;

        // The wander's phase sample by sample, then the delays over the chunk in a loop the
        // compiler vectorises, then the reads.
        auto phase = m.phase; // a local copy: the sums below are floats and could alias it
        for (int j = 0; j < n; ++j)
        {
            phase += inc;
            if (phase >= 1.0f)
                phase -= 1.0f;
            phases[j] = phase;
        }
        m.phase = phase;

        for (int j = 0; j < n; ++j)
        {
            // Triangle wander between base - depth and base + depth. The first member can dip
            // below zero delay (base 11 ms, depth up to 12 ms); reading ahead of the newest sample
            // would replay audio from a full ring ago, so it is held one sample back.
            auto const delayMs = base + depth * (4.0f * std::abs (phases[j] - 0.5f) - 1.0f);
            auto const d = std::max (1.0f, delayMs * msToSamples);
            // A linear read at (first + j) - d: its slot lies ceil (d) back, and the fraction
            // ceil (d) - d is exact in float.
            auto back = (int) d;
            back += (float) back < d ? 1 : 0;
            fractions[j] = (float) back - d;
            slots[j] = (firstSlot + j - back) & mask;
        }

        auto* outL = sumL.data();
        auto* outR = sumR.data();
        for (int j = 0; j < n; ++j)
        {
            auto const a = ring[slots[j]];
            auto const x = a + (ring[(slots[j] + 1) & mask] - a) * fractions[j];
            outL[j] += x * gl;
            outR[j] += x * gr;
        }
    }
    for (int j = 0; j < n; ++j)
    {
        lowL += (sumL[(size_t) j] - lowL) * lowPassCoeff;
        lowR += (sumR[(size_t) j] - lowR) * lowPassCoeff;
        busL[j] += s.outputGain * lowL;
        busR[j] += s.outputGain * lowR;
    }
}
} // namespace tvr::dsp
