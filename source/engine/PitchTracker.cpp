#include "PitchTracker.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tvr::dsp
{
namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Audio-EQ-cookbook low-pass / high-pass with Q 0.707 (alpha = sin w0 / 1.414).
    PitchTracker::Section designSection (double sampleRate, double fc, bool highPass)
    {
        auto const w0 = 2.0 * pi * fc / sampleRate;
        auto const c = std::cos (w0);
        auto const alpha = std::sin (w0) / 1.414;
        auto const a0 = 1.0 + alpha;

        PitchTracker::Section s;
        if (highPass)
        {
            s.b0 = (float) ((1.0 + c) / 2.0 / a0);
            s.b1 = (float) (-(1.0 + c) / a0);
        }
        else
        {
            s.b0 = (float) ((1.0 - c) / 2.0 / a0);
            s.b1 = (float) ((1.0 - c) / a0);
        }
        s.b2 = s.b0;
        s.a1 = (float) (-2.0 * c / a0);
        s.a2 = (float) ((1.0 - alpha) / a0);
        return s;
    }

    // Sum of squared differences with eight independent partial sums, so the compiler can keep
    // them in one vector register; this inner loop is nearly all of the tracker's cost.
    inline float squaredDifference (float const* a, float const* b, int n) noexcept
    {
        float part[8] {};
        int j = 0;
        for (; j + 8 <= n; j += 8)
            for (int k = 0; k < 8; ++k)
            {
                auto const diff = a[j + k] - b[j + k];
                part[k] += diff * diff;
            }
        float sum = ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
        for (; j < n; ++j)
        {
            auto const diff = a[j] - b[j];
            sum += diff * diff;
        }
        return sum;
    }
} // namespace

void PitchTracker::prepare (double newSampleRate)
{
    sampleRate = newSampleRate > 0 ? newSampleRate : 44100.0;

    auto const r = (int) std::lround (sampleRate / 11025.0);
    decimation = r >= 2 ? r : 1;
    analysisRate = sampleRate / decimation;

    window = (int) std::lround (0.03 * analysisRate);
    minLag = std::max (2, (int) (analysisRate / 1100.0));
    maxLag = (int) (analysisRate / 62.0);
    hop = std::max (32, (int) std::lround (0.009 * analysisRate));

    ring.assign (ringSize, 0.0f);
    cmnd.assign ((std::size_t) maxLag + 2, 0.0f);
    frame.assign ((std::size_t) (window + maxLag + 2), 0.0f);

    // Band-limit before decimating (two cascaded low-passes) and remove rumble that would
    // otherwise dominate the difference function.
    auto lowCorner = 0.42 * analysisRate;
    lowCorner = lowCorner < 10.0 ? 10.0 : std::min (0.45 * sampleRate, lowCorner);
    lowPassA = designSection (sampleRate, lowCorner, false);
    lowPassB = lowPassA;
    highPass = designSection (sampleRate, std::min (0.45 * sampleRate, 60.0), true);

    reset();
}

void PitchTracker::filter (float const* x, float* y, int n) noexcept
{
    auto h = highPass, a = lowPassA, b = lowPassB;
    for (int i = 0; i < n; ++i)
        y[i] = b.process (a.process (h.process (x[i])));
    highPass = h;
    lowPassA = a;
    lowPassB = b;
}

void PitchTracker::reset() noexcept
{
    lowPassA.clear();
    lowPassB.clear();
    highPass.clear();
    acc = 0;
    accCount = 0;
    hopCount = 0;
    written = 0;
    std::fill (std::begin (f0History), std::end (f0History), 0.0f);
    std::fill (ring.begin(), ring.end(), 0.0f);
    refinedLag = 0;
    hz = 0;
    midi = -1;
    confidence = 0;
    rms = 0;
    voiced = false;
}

void PitchTracker::analyse() noexcept
{
    auto const L = window + maxLag;
    auto* f = frame.data();
    auto const start = written - L;
    for (int j = 0; j < L; ++j)
        f[j] = ring[(std::size_t) ((start + j) & (ringSize - 1))];

    float energy = 0;
    for (int j = 0; j < window; ++j)
        energy += f[j] * f[j];

    auto* c = cmnd.data();
    c[0] = 1.0f;
    if (window < 1)
    {
        std::fill (c + 1, c + maxLag + 1, 1.0f);
    }
    else
    {
        float runningSum = 0;
        for (int t = 1; t <= maxLag; ++t)
        {
            auto const d = squaredDifference (f, f + t, window);
            runningSum += d;
            c[t] = runningSum > 0 ? d * (float) t / runningSum : 1.0f;
        }
    }

    // Absolute threshold: first dip under the threshold, walked down to its local minimum;
    // failing that, the global minimum of the search range.
    int best = -1;
    for (int t = minLag; t < maxLag; ++t)
    {
        if (c[t] < dipThreshold)
        {
            while (t + 1 < maxLag && c[t] > c[t + 1])
                ++t;
            best = t;
            break;
        }
    }
    if (best < 0)
    {
        float lowest = 1e9f;
        best = minLag;
        for (int t = minLag; t < maxLag; ++t)
        {
            if (c[t] < lowest)
            {
                lowest = c[t];
                best = t;
            }
        }
    }
    auto const dip = c[best];

    // Parabolic interpolation around the chosen lag.
    auto lag = (float) best;
    if (best >= 2 && best < maxLag)
    {
        auto const den = c[best - 1] - 2.0f * c[best] + c[best + 1];
        if (std::abs (den) > 1e-9f)
        {
            // The vertex of a true minimum lies within half a lag. Further out, best sits at an
            // end of the search range on a slope, and an almost straight slope would put the
            // vertex anywhere, even at a negative period; keep it to the neighbouring lags.
            auto const offset = 0.5f * (c[best - 1] - c[best + 1]) / den;
            lag = (float) best + std::clamp (offset, -1.0f, 1.0f);
        }
    }
    refinedLag = lag;

    auto const windowRms = window > 0 ? std::sqrt (energy / (float) window) : 0.0f;
    auto const rawHz = lag > 0 ? (float) (analysisRate / lag) : 0.0f;
    conclude (rawHz, dip, windowRms);
}

void PitchTracker::conclude (float rawHz, float dip, float windowRms) noexcept
{
    rms = windowRms;
    confidence = std::clamp (1.0f - dip, 0.0f, 1.0f);
    voiced = dip < voicingDip && windowRms > voicingRms && rawHz > 0;

    if (! voiced)
    {
        std::fill (std::begin (f0History), std::end (f0History), 0.0f);
        hz = 0;
        midi = -1;
        return;
    }

    f0History[0] = f0History[1];
    f0History[1] = f0History[2];
    f0History[2] = rawHz;

    auto out = rawHz;
    if (f0History[0] != 0 && f0History[1] != 0)
    {
        auto const a = f0History[0], b = f0History[1], c = f0History[2];
        out = std::max (std::min (a, b), std::min (std::max (a, b), c));
    }
    hz = out;
    midi = 12.0f * std::log2 (hz / 440.0f) + 69.0f;
}
} // namespace tvr::dsp
