#pragma once
// Signals and measurements for the voice tests. The pitch estimators here are written for the
// tests alone (normalised square difference and a windowed DTFT peak search) and share nothing
// with the plug-in's own pitch tracker.

#include "voice/History.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace tvr::test
{
constexpr double pi = 3.14159265358979323846;

inline double centsBetween (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }
inline double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1.0e-12)); }

// A sustained voiced tone: harmonics 1..count with amplitudes amp / k and fixed random phases.
inline std::vector<float> harmonicTone (double rate, double f0, double seconds, int count = 10, float amp = 0.3f, unsigned seed = 7)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> phase (0.0, 2.0 * pi);
    std::vector<double> phases ((size_t) count);
    for (auto& p : phases)
        p = phase (rng);
    auto const n = (size_t) (seconds * rate);
    std::vector<float> x (n, 0.0f);
    for (int k = 1; k <= count; ++k)
    {
        if (k * f0 > 0.45 * rate)
            break;
        auto const w = 2.0 * pi * k * f0 / rate;
        for (size_t i = 0; i < n; ++i)
            x[i] += (float) (amp / k * std::sin (w * (double) i + phases[(size_t) k - 1]));
    }
    return x;
}

inline std::vector<float> sine (double rate, double f, double seconds, double amp = 1.0, double phase = 0.0)
{
    std::vector<float> x ((size_t) (seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float) (amp * std::sin (2.0 * pi * f * (double) i / rate + phase));
    return x;
}

inline std::vector<float> noise (size_t n, unsigned seed, float amp = 0.3f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> u (-amp, amp);
    std::vector<float> x (n);
    for (auto& v : x)
        v = u (rng);
    return x;
}

inline std::vector<float> slice (std::vector<float> const& x, double rate, double fromSecs, double toSecs)
{
    auto a = std::min (x.size(), (size_t) (fromSecs * rate));
    auto b = std::min (x.size(), (size_t) (toSecs * rate));
    return { x.begin() + (long) a, x.begin() + (long) b };
}

// Hann-weighted complex amplitude of x at frequency f: a sine of amplitude A gives |result| = A.
inline std::complex<double> toneAt (std::vector<float> const& x, double rate, double f)
{
    auto const n = x.size();
    std::complex<double> acc = 0, rot = std::polar (1.0, -2.0 * pi * f / rate), osc = 1;
    double wsum = 0;
    for (size_t i = 0; i < n; ++i)
    {
        auto const w = 0.5 - 0.5 * std::cos (2.0 * pi * (double) i / (double) n);
        acc += w * (double) x[i] * osc;
        wsum += w;
        osc *= rot;
        if ((i & 1023) == 0)
            osc /= std::abs (osc); // keep the oscillator on the unit circle
    }
    return 2.0 * acc / wsum;
}

inline double rms (std::vector<float> const& x)
{
    double s = 0;
    for (auto v : x)
        s += (double) v * v;
    return x.empty() ? 0.0 : std::sqrt (s / (double) x.size());
}

inline double peakAbs (std::vector<float> const& x)
{
    double p = 0;
    for (auto v : x)
        p = std::max (p, (double) std::abs (v));
    return p;
}

// Frequency and amplitude of the strongest partial within +-windowCents of `near`: a coarse scan
// in cents, then a fine scan at a quarter of the window's resolution with a parabolic peak.
struct Partial { double hz = 0, amplitude = 0; };
inline Partial strongestPartial (std::vector<float> const& x, double rate, double near, double windowCents = 60)
{
    Partial best;
    for (double c = -windowCents; c <= windowCents; c += 2.0)
    {
        auto const f = near * std::exp2 (c / 1200.0);
        auto const a = std::abs (toneAt (x, rate, f));
        if (a > best.amplitude)
            best = { f, a };
    }
    auto const step = 0.25 * rate / (double) x.size();
    auto const centre = best.hz;
    auto const span = centre * (std::exp2 (2.5 / 1200.0) - 1.0);
    std::vector<std::pair<double, double>> scan;
    for (double f = centre - span; f <= centre + span; f += step)
        scan.push_back ({ f, std::abs (toneAt (x, rate, f)) });
    size_t k = 0;
    for (size_t i = 1; i < scan.size(); ++i)
        if (scan[i].second > scan[k].second)
            k = i;
    best = { scan[k].first, scan[k].second };
    if (k > 0 && k + 1 < scan.size())
    {
        auto const a = std::log (scan[k - 1].second), b = std::log (scan[k].second), c = std::log (scan[k + 1].second);
        auto const den = a - 2 * b + c;
        if (den < 0)
            best.hz += 0.5 * (a - c) / den * step;
    }
    return best;
}

// Period of one frame by the normalised square difference function (McLeod): the first key
// maximum above 0.9 of the highest, refined by a parabola. Returns 0 for an unclear frame.
inline double framePeriod (float const* x, int n, int minLag, int maxLag, double* clarityOut = nullptr)
{
    std::vector<double> nsdf ((size_t) maxLag + 2, 0.0);
    for (int tau = minLag - 1; tau <= maxLag + 1 && tau < n; ++tau)
    {
        double r = 0, m = 0;
        for (int j = 0; j + tau < n; ++j)
        {
            r += (double) x[j] * x[j + tau];
            m += (double) x[j] * x[j] + (double) x[j + tau] * x[j + tau];
        }
        nsdf[(size_t) tau] = m > 0 ? 2 * r / m : 0;
    }
    // Key maxima: the highest point of every positive run after the curve first goes negative.
    std::vector<int> keys;
    int tau = minLag;
    while (tau <= maxLag && nsdf[(size_t) tau] > 0)
        ++tau;
    while (tau <= maxLag)
    {
        while (tau <= maxLag && nsdf[(size_t) tau] <= 0)
            ++tau;
        int bestTau = -1;
        while (tau <= maxLag && nsdf[(size_t) tau] > 0)
        {
            if (bestTau < 0 || nsdf[(size_t) tau] > nsdf[(size_t) bestTau])
                bestTau = tau;
            ++tau;
        }
        if (bestTau > 0)
            keys.push_back (bestTau);
    }
    if (keys.empty())
        return 0;
    double top = 0;
    for (auto k : keys)
        top = std::max (top, nsdf[(size_t) k]);
    for (auto k : keys)
    {
        if (nsdf[(size_t) k] >= 0.9 * top)
        {
            auto const a = nsdf[(size_t) k - 1], b = nsdf[(size_t) k], c = nsdf[(size_t) k + 1];
            auto const den = a - 2 * b + c;
            auto const shift = den < 0 ? 0.5 * (a - c) / den : 0.0;
            if (clarityOut)
                *clarityOut = b;
            return b > 0.5 ? (double) k + shift : 0.0;
        }
    }
    return 0;
}

// Median pitch (Hz) over frames of ~43 ms every ~50 ms, searching 70 Hz to 1 kHz.
struct PitchTrack { double medianHz = 0; double voicedShare = 0; std::vector<double> frames; };
inline PitchTrack trackPitch (std::vector<float> const& x, double rate)
{
    PitchTrack t;
    auto const frame = (int) std::lround (0.043 * rate);
    auto const hop = (size_t) std::lround (0.05 * rate);
    auto const minLag = (int) (rate / 1000.0), maxLag = (int) (rate / 70.0);
    int total = 0;
    for (size_t start = 0; start + (size_t) frame <= x.size(); start += hop)
    {
        ++total;
        auto const period = framePeriod (x.data() + start, frame, minLag, maxLag);
        if (period > 0)
            t.frames.push_back (rate / period);
    }
    if (! t.frames.empty())
    {
        auto sorted = t.frames;
        std::nth_element (sorted.begin(), sorted.begin() + (long) sorted.size() / 2, sorted.end());
        t.medianHz = sorted[sorted.size() / 2];
    }
    t.voicedShare = total > 0 ? (double) t.frames.size() / total : 0.0;
    return t;
}

// Delay of y behind x in samples, from the phase of a low sine both carry (unambiguous below one
// period of f).
inline double phaseDelaySamples (std::vector<float> const& x, std::vector<float> const& y, double rate, double f)
{
    auto const px = std::arg (toneAt (x, rate, f)), py = std::arg (toneAt (y, rate, f));
    auto d = px - py;
    while (d < 0)
        d += 2 * pi;
    while (d >= 2 * pi)
        d -= 2 * pi;
    return d / (2 * pi * f) * rate;
}

// The eight-section polyphase IIR Hilbert pair the pipeline feeds Ring Shift and Servo Shift with.
struct HilbertPair
{
    struct Section { double a, x1 = 0, x2 = 0, y1 = 0, y2 = 0; };
    Section A[4] { { 0.4794009 }, { 0.8762185 }, { 0.97659755 }, { 0.9974992 } };
    Section B[4] { { 0.1617585 }, { 0.7330289 }, { 0.94534963 }, { 0.99059916 } };
    double delayedA = 0;

    static double run (Section& s, double x)
    {
        auto const y = s.a * (x + s.y2) - s.x2;
        s.x2 = s.x1; s.x1 = x; s.y2 = s.y1; s.y1 = y;
        return y;
    }
    void process (float const* x, float* re, float* im, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            double a = x[i], b = x[i];
            for (auto& s : A) a = run (s, a);
            for (auto& s : B) b = run (s, b);
            re[i] = (float) delayedA;
            delayedA = a;
            im[i] = (float) b;
        }
    }
};
} // namespace tvr::test
