#include "Resampler.h"

#include <cmath>
#include <vector>

namespace tvr::render
{
namespace
{
constexpr int zeroCrossings = 24;
constexpr int tableSteps = 512; // table entries per zero crossing, read with linear interpolation
constexpr double beta = 9.0;

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < 1e-12 * sum)
            break;
    }
    return sum;
}

// One side of the windowed sinc, indexed in zero crossings: entry i is at i / tableSteps crossings.
std::vector<double> kernelTable()
{
    std::vector<double> table ((size_t) (zeroCrossings * tableSteps + 2), 0.0);
    auto const norm = besselI0 (beta);
    for (size_t i = 0; i < table.size(); ++i)
    {
        auto const x = (double) i / tableSteps;
        if (x >= zeroCrossings)
            break;
        auto const sinc = x == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
        auto const w = x / zeroCrossings;
        table[i] = sinc * besselI0 (beta * std::sqrt (1.0 - w * w)) / norm;
    }
    return table;
}
} // namespace

juce::AudioBuffer<float> resample (juce::AudioBuffer<float> const& input, double fromRate, double toRate)
{
    auto const channels = input.getNumChannels();
    auto const inLength = input.getNumSamples();
    if (fromRate <= 0.0 || toRate <= 0.0 || fromRate == toRate)
        return input;

    auto const outLength = (int) std::llround ((double) inLength * toRate / fromRate);
    juce::AudioBuffer<float> out (channels, outLength);
    out.clear();

    static std::vector<double> const table = kernelTable();
    auto const step = fromRate / toRate;                 // input samples per output sample
    auto const cutoff = 0.97 * 0.5 * std::min (1.0, toRate / fromRate); // cycles per input sample
    auto const scale = 2.0 * cutoff;                     // zero crossings per input sample
    auto const half = zeroCrossings / scale;             // kernel half-length in input samples

    std::vector<double> weights;
    for (int n = 0; n < outLength; ++n)
    {
        auto const centre = n * step;
        auto const first = std::max (0, (int) std::ceil (centre - half));
        auto const last = std::min (inLength - 1, (int) std::floor (centre + half));
        weights.clear();
        for (int k = first; k <= last; ++k)
        {
            auto const pos = std::abs (centre - k) * scale * tableSteps;
            auto const i = (size_t) pos;
            auto const frac = pos - (double) i;
            weights.push_back (i + 1 < table.size() ? scale * (table[i] + (table[i + 1] - table[i]) * frac) : 0.0);
        }
        for (int c = 0; c < channels; ++c)
        {
            auto const* x = input.getReadPointer (c);
            double acc = 0.0;
            for (int k = first; k <= last; ++k)
                acc += x[k] * weights[(size_t) (k - first)];
            out.setSample (c, n, (float) acc);
        }
    }
    return out;
}
} // namespace tvr::render
