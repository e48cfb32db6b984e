#pragma once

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
