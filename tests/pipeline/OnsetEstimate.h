#pragma once
// A test-only onset estimator, independent of the plug-in: the power of the signal smoothed by a
// 2 ms one-pole, and the onset of a burst is the first moment that envelope reaches a quarter of
// the burst's steady power (half its amplitude, -6 dB). Applied alike to the lead and to the
// voices, the smoothing's own lag cancels in their difference.

#include <algorithm>
#include <cmath>
#include <vector>

namespace tvr::test
{
inline std::vector<double> powerEnvelope (std::vector<float> const& left, std::vector<float> const& right, double rate)
{
    auto const a = 1.0 - std::exp (-1.0 / (0.002 * rate));
    std::vector<double> env (left.size());
    double e = 0;
    for (size_t i = 0; i < left.size(); ++i)
    {
        auto const p = (double) left[i] * left[i] + (double) right[i] * right[i];
        e += (p - e) * a;
        env[i] = e;
    }
    return env;
}

// Onset (in samples) of the burst that starts near `from`: the steady power is the median of the
// envelope between steadyFrom and steadyTo; -1 when there is no burst or the burst's envelope is
// already above the threshold at `from` (a tail from before that would hide the onset).
inline double onsetSample (std::vector<double> const& env, size_t from, size_t steadyFrom, size_t steadyTo)
{
    if (steadyTo > env.size() || steadyFrom >= steadyTo)
        return -1;
    std::vector<double> steady (env.begin() + (long) steadyFrom, env.begin() + (long) steadyTo);
    std::nth_element (steady.begin(), steady.begin() + (long) steady.size() / 2, steady.end());
    auto const threshold = 0.25 * steady[steady.size() / 2];
    if (! (threshold > 0) || env[from] >= threshold)
        return -1;
    for (size_t i = from + 1; i < steadyTo; ++i)
        if (env[i] >= threshold)
        {
            // Linear interpolation between the samples either side of the crossing.
            return (double) (i - 1) + (threshold - env[i - 1]) / (env[i] - env[i - 1]);
        }
    return -1;
}
} // namespace tvr::test
