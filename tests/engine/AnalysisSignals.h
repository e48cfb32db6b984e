#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

// Signals and measurements shared by the pitch-tracker, harmony and output-stage tests.
namespace tvr::test::signals
{
constexpr double pi = 3.14159265358979323846;

inline std::vector<float> sine (double hz, double sampleRate, int n, float amplitude, double phase = 0)
{
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * hz * i / sampleRate + phase);
    return v;
}

// Uniform white noise in [-amplitude, amplitude) from a fixed seed.
inline std::vector<float> noise (uint32_t seed, int n, float amplitude)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = dist (gen);
    return v;
}

// A sung open vowel as a harmonic series: a spectral envelope of two broad formant peaks (f1, f2)
// over a gentle tilt, with the odd harmonics (fundamental, 3rd, 5th ...) a further oddDb under the
// envelope the even ones follow, as when the first formant sits near the second harmonic. 5.5 Hz
// vibrato of vibratoCents grows in over the first 0.3 s. Harmonics up to 5 kHz; peak = amplitude.
inline std::vector<float> vowel (double hz, double sampleRate, int n, float amplitude, double oddDb, double f1, double f2,
                                 double vibratoCents = 30.0)
{
    std::vector<double> v ((size_t) n);
    std::vector<double> phase (64, 0.0);
    auto const oddGain = std::pow (10.0, -oddDb / 20.0);
    double peak = 0.0;
    for (int i = 0; i < n; ++i)
    {
        auto const t = i / sampleRate;
        auto const depth = vibratoCents * std::min (1.0, t / 0.3);
        auto const f = hz * std::pow (2.0, depth / 1200.0 * std::sin (2.0 * pi * 5.5 * t));
        double s = 0.0;
        for (int h = 1; h < 64 && h * hz < 5000.0; ++h)
        {
            phase[(size_t) h] += 2.0 * pi * h * f / sampleRate;
            auto const fh = h * hz;
            auto const envelope = (0.3 + std::exp (-0.5 * std::pow ((fh - f1) / 400.0, 2)) + 0.7 * std::exp (-0.5 * std::pow ((fh - f2) / 400.0, 2)))
                                  / std::sqrt ((double) h);
            s += envelope * (h % 2 == 1 ? oddGain : 1.0) * std::sin (phase[(size_t) h]);
        }
        v[(size_t) i] = s;
        peak = std::max (peak, std::abs (s));
    }
    std::vector<float> out ((size_t) n);
    for (int i = 0; i < n; ++i)
        out[(size_t) i] = (float) (amplitude * v[(size_t) i] / peak);
    return out;
}

inline float peakOf (float const* x, int n)
{
    float p = 0;
    for (int i = 0; i < n; ++i)
        p = std::max (p, std::abs (x[i]));
    return p;
}

// Amplitude of the component at hz in x[start .. start+len), by correlation with sine and cosine
// (len should span whole cycles).
inline double amplitudeAt (std::vector<float> const& x, double hz, double sampleRate, int start, int len)
{
    double re = 0, im = 0;
    for (int i = 0; i < len; ++i)
    {
        auto const w = 2.0 * pi * hz * (start + i) / sampleRate;
        re += x[(size_t) (start + i)] * std::cos (w);
        im += x[(size_t) (start + i)] * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / len;
}

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

inline double cents (double hz, double reference) { return 1200.0 * std::log2 (hz / reference); }

// Samples covering a whole number of cycles of hz, close to the wanted length.
inline int wholeCycles (double hz, double sampleRate, double seconds)
{
    auto const cycles = std::max (1.0, std::floor (seconds * hz));
    return (int) std::lround (cycles * sampleRate / hz);
}
} // namespace tvr::test::signals
