#pragma once

#include <cmath>
#include <vector>

namespace tvr::test
{
// An estimator independent of the plug-in's tracker: the cumulative-mean normalised difference of
// YIN (de Cheveigné & Kawahara 2002) over one window, first dip under the threshold, refined by a
// parabola through the neighbouring lags. Returns Hz, or 0 when the window holds no clear period.
inline double estimatePitch (float const* x, int window, double rate, double minHz = 70.0, double maxHz = 1200.0)
{
    auto const maxLag = std::min (window / 2, (int) (rate / minHz));
    auto const minLag = std::max (2, (int) (rate / maxHz));
    auto const span = window - (maxLag + 1);
    if (maxLag < minLag || span <= 0)
        return 0.0; // the window is too short for the lowest pitch
    std::vector<double> d ((size_t) maxLag + 2, 0.0);
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < span; ++i)
        {
            auto const diff = (double) x[i] - x[i + lag];
            sum += diff * diff;
        }
        d[(size_t) lag] = sum;
    }
    // Cumulative mean normalisation.
    std::vector<double> cmnd (d.size(), 1.0);
    double running = 0.0;
    for (size_t lag = 1; lag < d.size(); ++lag)
    {
        running += d[lag];
        cmnd[lag] = running > 0.0 ? d[lag] * (double) lag / running : 1.0;
    }
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        if (cmnd[(size_t) lag] < 0.15)
        {
            while (lag + 1 <= maxLag && cmnd[(size_t) lag + 1] < cmnd[(size_t) lag])
                ++lag;
            auto const a = cmnd[(size_t) lag - 1], b = cmnd[(size_t) lag], c = cmnd[(size_t) lag + 1];
            auto const denom = a - 2.0 * b + c;
            auto const shift = std::abs (denom) > 1e-12 ? 0.5 * (a - c) / denom : 0.0;
            return rate / ((double) lag + shift);
        }
    }
    return 0.0;
}

inline double hzToMidi (double hz)
{
    return 69.0 + 12.0 * std::log2 (hz / 440.0);
}
} // namespace tvr::test
