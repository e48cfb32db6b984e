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

    // The octave check's copy spans the same window at about twice the analysis rate, and reaches
    // a few lags past twice the longest period a search can choose (four times up to half of it).
    fineDecimation = std::max (1, decimation / 2);
    fineRate = sampleRate / fineDecimation;
    auto const fineStep = fineRate / analysisRate;
    fineWindow = (int) std::lround (window * fineStep);
    fineMaxLag = (int) std::ceil (2.0 * maxLag * fineStep) + 8;
    fineRing.assign (fineRingSize, 0.0f);
    fineFrame.assign ((std::size_t) (fineWindow + fineMaxLag + 1), 0.0f);
    fineEnergy.assign (fineFrame.size() + 1, 0.0f);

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
    fineAcc = 0;
    fineAccCount = 0;
    fineWritten = 0;
    std::fill (fineRing.begin(), fineRing.end(), 0.0f);
    refinedLag = 0;
    octaveMoved = false;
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
    auto dip = c[best];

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

    octaveMoved = false;
    if (lag > 0 && fineWritten >= (int64_t) fineFrame.size())
        checkOctave (lag, dip);
    refinedLag = lag;

    auto const windowRms = window > 0 ? std::sqrt (energy / (float) window) : 0.0f;
    auto const rawHz = lag > 0 ? (float) (analysisRate / lag) : 0.0f;
    conclude (rawHz, dip, windowRms);
}

void PitchTracker::checkOctave (float& lag, float& dip) noexcept
{
    auto* g = fineFrame.data();
    auto const fineLength = (int) fineFrame.size();
    auto const fineStart = fineWritten - fineLength;
    for (int j = 0; j < fineLength; ++j)
        g[j] = fineRing[(std::size_t) ((fineStart + j) & (fineRingSize - 1))];
    auto* e = fineEnergy.data();
    e[0] = 0.0f;
    for (int j = 0; j < fineLength; ++j)
        e[j + 1] = e[j] + g[j] * g[j];

    // How well the signal repeats at half, once, twice and four times the chosen period, each
    // refined to its own minimum (a chain, so that each starts from the one before).
    auto const fineStep = (float) (fineRate / analysisRate);
    auto const reachable = [&] (float l) { return l * fineStep + (float) (octaveReach + 2) < (float) fineMaxLag; };
    float at[4] { 0.5f * lag, lag, 0.0f, 0.0f };
    float repeat[4] {};
    bool has[4] { at[0] >= (float) minLag, true, false, false };
    if (has[0])
        repeat[0] = repeatNear (at[0], at[0]);
    repeat[1] = repeatNear (at[1], at[1]);
    for (int k = 2; k < 4; ++k)
    {
        at[k] = 2.0f * at[k - 1];
        has[k] = reachable (at[k]);
        if (! has[k])
            break;
        repeat[k] = repeatNear (at[k], at[k]);
    }

    // A true period P leaves vibrato and noise in the difference, the vibrato growing with the
    // square of the lag: r(P) = n + v, r(2P) = n + 4v, r(4P) = n + 16v. So r(P) is predicted from its
    // multiples as 1.25 r(2P) - 0.25 r(4P), and never under r(2P) / 4 (no noise at all; deep
    // vibrato grows faster than the square and would drive the prediction below that). What is
    // left over is energy that does not repeat at P: the odd harmonics of a period twice as long.
    auto const excess = [&] (int k)
    {
        if (! has[k + 1])
            return 0.0f;
        auto const predicted = has[k + 2] ? std::max (1.25f * repeat[k + 1] - 0.25f * repeat[k + 2], 0.25f * repeat[k + 1])
                                          : repeat[k + 1];
        return repeat[k] - predicted;
    };
    int chosen = 1;
    if (has[2] && excess (1) > octaveExcess && repeat[2] < octaveRepeat)
        chosen = 2; // twice the period, an octave lower: the chosen period misses the odd harmonics
    else if (has[0] && excess (0) <= octaveExcess && repeat[0] < octaveRepeat)
        chosen = 0; // half the period, an octave higher: it repeats as well as its multiples allow
    if (chosen == 1)
        return;

    octaveMoved = true;
    lag = at[chosen];
    // Voicing reads YIN's measure at the new period.
    auto const t = std::clamp ((int) std::lround (lag), 2, maxLag - 1);
    dip = std::min ({ cmnd[(size_t) t - 1], cmnd[(size_t) t], cmnd[(size_t) t + 1] });
}

float PitchTracker::repeatAt (int fineLag) const noexcept
{
    // Normalised squared difference (0 = a perfect repeat, 1 = uncorrelated) between the window
    // and the window fineLag samples later.
    auto const* g = fineFrame.data();
    auto const* e = fineEnergy.data();
    auto const d = squaredDifference (g, g + fineLag, fineWindow);
    auto const energy = e[fineWindow] + (e[fineLag + fineWindow] - e[fineLag]);
    return energy > 1e-12f ? d / energy : 1.0f;
}

float PitchTracker::repeatBetween (int fineLag, float fraction) const noexcept
{
    // As repeatAt, with the later window read between samples by a Catmull-Rom cubic: the fine
    // copy is band-limited well under its Nyquist rate, so the cubic is close to exact there.
    auto const* g = fineFrame.data();
    auto const* e = fineEnergy.data();
    auto const f = fraction, f2 = f * f, f3 = f2 * f;
    auto const w0 = 0.5f * (-f3 + 2.0f * f2 - f);
    auto const w1 = 0.5f * (3.0f * f3 - 5.0f * f2 + 2.0f);
    auto const w2 = 0.5f * (-3.0f * f3 + 4.0f * f2 + f);
    auto const w3 = 0.5f * (f3 - f2);
    auto const* later = g + fineLag;
    // Eight partial sums, as in squaredDifference, so the loop vectorises.
    float part[8] {};
    int j = 0;
    for (; j + 8 <= fineWindow; j += 8)
        for (int k = 0; k < 8; ++k)
        {
            auto const i = j + k;
            auto const diff = g[i] - (w0 * later[i - 1] + w1 * later[i] + w2 * later[i + 1] + w3 * later[i + 2]);
            part[k] += diff * diff;
        }
    float d = ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
    for (; j < fineWindow; ++j)
    {
        auto const diff = g[j] - (w0 * later[j - 1] + w1 * later[j] + w2 * later[j + 1] + w3 * later[j + 2]);
        d += diff * diff;
    }
    auto const shifted = (1.0f - f) * (e[fineLag + fineWindow] - e[fineLag]) + f * (e[fineLag + 1 + fineWindow] - e[fineLag + 1]);
    auto const energy = e[fineWindow] + shifted;
    return energy > 1e-12f ? d / energy : 1.0f;
}

float PitchTracker::repeatNear (float lag, float& refined) const noexcept
{
    // Walk down to the nearest minimum on the fine grid (a few lags either way), place its vertex
    // with a parabola, and measure there between samples: on bright notes the grid's own lags can
    // sit far up the sides of a narrow dip.
    auto const fineStep = (float) (fineRate / analysisRate);
    auto const lowest = 2, highest = fineMaxLag - 3;
    auto t = std::clamp ((int) std::lround (lag * fineStep), lowest, highest);
    auto here = repeatAt (t);
    auto down = t > lowest ? repeatAt (t - 1) : 2.0f;
    auto up = t < highest ? repeatAt (t + 1) : 2.0f;
    for (int steps = 0; steps < octaveReach; ++steps)
    {
        if (down < here && down <= up)
        {
            --t;
            up = here;
            here = down;
            down = t > lowest ? repeatAt (t - 1) : 2.0f;
        }
        else if (up < here)
        {
            ++t;
            down = here;
            here = up;
            up = t < highest ? repeatAt (t + 1) : 2.0f;
        }
        else
        {
            break;
        }
    }
    auto const den = down - 2.0f * here + up;
    auto const offset = den > 1e-9f ? std::clamp (0.5f * (down - up) / den, -0.5f, 0.5f) : 0.0f;
    auto const whole = offset < 0.0f ? t - 1 : t;
    auto const between = repeatBetween (whole, offset < 0.0f ? 1.0f + offset : offset);
    refined = ((float) t + offset) / fineStep;
    return std::min (here, between);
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
